// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QMessageBox;

namespace platform {

// The wait for a click on a message box, which a test cannot own: it installs
// its own waiter and removes it with nullptr; the real modal wait is the default.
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

} // namespace platform
