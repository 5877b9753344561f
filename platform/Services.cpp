/*
 * Carries the process-wide services a test can replace: the wait on a message box, the end of the
 * process and the random draw, plus the working folder. Each replaceable one is a file-scope
 * pointer, null by default; its setter installs a test's object or, with nullptr, restores the
 * real behaviour. The pointers are not owned, so an installed object must outlive its use.
 */
#include "platform/Services.h"

#include "platform/WidgetText.h"

#include <QDir>
#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <random>
#include <unistd.h>

namespace platform {

namespace {

MessageBoxWaiter* installedWaiter = nullptr;
ProgramEnd* installedEnd = nullptr;
RandomSource* installedRandom = nullptr;

class ClockSeededRandom final : public RandomSource {
public:
    void reseed() override {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        engine_.seed(static_cast<std::mt19937::result_type>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    }
    float draw() override {
        // 24 random bits make every float in [0, 1) on an even grid, never 1.
        return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f);
    }

private:
    std::mt19937 engine_;
};

} // namespace

void setMessageBoxWaiter(MessageBoxWaiter* waiter) {
    installedWaiter = waiter;
}

void showMessage(const QString& text, const QString& title) {
    // Plain text, so the message is shown as written and never read as markup.
    QMessageBox box(QMessageBox::Warning, title, toWidgetText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (installedWaiter)
        installedWaiter->wait(box);
    else
        box.exec();
}

void setProgramEnd(ProgramEnd* programEnd) {
    installedEnd = programEnd;
}

void endProgram(int status) {
    if (installedEnd)
        installedEnd->end(status);
    // _exit skips the flushing that exit does, so buffered stdio output is written here first.
    std::fflush(nullptr);
    ::_exit(status);
}

void setRandomSource(RandomSource* source) {
    installedRandom = source;
}

RandomSource& randomSource() {
    static ClockSeededRandom real;
    return installedRandom ? *installedRandom : real;
}

QString currentFolder() {
    // Without a readable working directory the relative "." still names it,
    // and the file services report whatever is wrong with it.
    const QString folder = QDir::currentPath();
    return folder.isEmpty() ? QStringLiteral(".") : QDir::toNativeSeparators(folder);
}

} // namespace platform
