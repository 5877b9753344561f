// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures drawn by draw.sh and compiled into the program.
namespace art {

QIcon programIcon();
// The same drawing for the notification area, drawn for its slots of 16 to
// 24 pixels and for twice that on a scaled screen, so that none is blurred.
QIcon trayIcon();

// The banner and the about picture for a screen of the given device-pixel
// ratio: on a scaled screen, the drawing made at twice the size (Qt's @2x
// convention), so that it is not blown up; its logical size is the same.
QPixmap bannerPicture(qreal devicePixelRatio = 1.0);
QPixmap aboutPicture(qreal devicePixelRatio = 1.0);

} // namespace art
