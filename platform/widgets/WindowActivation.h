// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Activation.h"

#include <QByteArray>

#include <functional>

class QWidget;

namespace platform {

// Brings the program's window (its open message box first) to the front with
// another start's launch token; when that does not give it the focus, or
// there is no token, asks the desktop to mark it as wanting attention. done
// runs once, on this thread, with what really happened: at once when the
// window has the focus already, else when the desktop has answered or the
// wait for it is over (two seconds at most).
void activate(QWidget* window, const QByteArray& token, std::function<void(Activation)> done);

namespace activation {
// The system's part. Hands the token to the windowing system before the window
// asks for the focus (an empty token: none); false when the window system
// gives no focus without one (Wayland), so there is nothing to wait for.
bool useToken(const QByteArray& token);
// Asks the desktop to mark the window as wanting attention.
void askForAttention(QWidget* window);
} // namespace activation

} // namespace platform
