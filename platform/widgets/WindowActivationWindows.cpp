// SPDX-License-Identifier: GPL-3.0-or-later
// On Windows the asking start allows the foreground to the first program
// (AllowSetForegroundWindow), so no token is passed; attention is the flashing
// taskbar button.
#include "platform/widgets/WindowActivation.h"

#include <QApplication>

namespace platform::activation {

bool useToken(const QByteArray&) {
    return true;
}

void askForAttention(QWidget* window) {
    QApplication::alert(window);
}

} // namespace platform::activation
