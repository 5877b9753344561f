// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Gives the program's StatusNotifierItem, made by a QSystemTrayIcon that has
// just been shown, the title that hosts show for it (in a list of hidden
// icons, or as the tooltip when the tooltip is empty). Qt takes the title
// from the application's name, which is also the program's X11 window class
// and its name for screen readers, so that name cannot be changed for it.
// Nothing happens where the icon is no such item (an X11 tray, Windows).
// Each system has its own implementation file.
void titleTrayItem(const QString& title);

} // namespace platform
