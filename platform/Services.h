#pragma once

#include <QString>

class QMessageBox;

namespace platform {

// The few things a test cannot own: the wait for a click on a message box, the
// end of the process and the clock behind the random draw. Each has the real
// behaviour by default; a test installs its own and removes it with nullptr.

class MessageBoxWaiter {
public:
    virtual ~MessageBoxWaiter() = default;
    // Returns when the user has closed the box.
    virtual void wait(QMessageBox& box) = 0;
};
void setMessageBoxWaiter(MessageBoxWaiter* waiter);

// A modal box with the text, an OK button and the exclamation icon; returns
// once the user has closed it. The text's CR LF pairs are its line breaks.
void showMessage(const QString& text, const QString& title);

class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    // Must not return.
    [[noreturn]] virtual void end(int status) = 0;
};
void setProgramEnd(ProgramEnd* programEnd);

// Ends the process at once: no window is closed and no handler runs.
[[noreturn]] void endProgram(int status);

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void reseed() = 0;
    // 0 <= r < 1, uniformly distributed.
    virtual float draw() = 0;
};
void setRandomSource(RandomSource* source);
RandomSource& randomSource();

// The folder the program's files live in: the process's working directory.
QString currentFolder();

} // namespace platform
