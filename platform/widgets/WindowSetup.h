// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/WindowLook.h"

#include <QIcon>
#include <QList>
#include <QRect>

class QPushButton;
class QWidget;

namespace platform {

// What every window of the program sets up the same way. Each window gives
// its own values, by name:
//     platform::setUpWindow(*this, {.clientArea = ..., .border = ..., .icon = ...});
struct WindowSetup {
    // Screen pixels at 96 dots per inch.
    QRect clientArea;
    WindowBorder border = WindowBorder::Fixed;
    // A caption with the system menu and the close button, and the minimise
    // button only where this asks for it.
    bool minimizeButton = false;
    // Closing the window destroys it; its owner makes it again when needed.
    bool destroyedOnClose = false;
    QIcon icon;
    // Text boxes whose colours stay the same whatever the desktop's theme.
    QList<FixedColours> fixedColours;
    // Enter clicks each of these while it has the focus, as Space does. Qt
    // leaves Enter to a dialog's default button, and these windows have none.
    QList<QPushButton*> buttons;
    // The window's cancel button, which Esc clicks; none when null.
    QPushButton* cancelButton = nullptr;
};

// Run once, right after the window's form has been set up.
void setUpWindow(QWidget& window, const WindowSetup& setup);

} // namespace platform
