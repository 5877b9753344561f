// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/WindowLook.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

namespace platform {

namespace {

// BlackOnWhite goes through the palette and BlackOnLightGrey through a style sheet; both set the
// text and the ground together, and any other value leaves the box as it is.
void fixColours(QWidget& box, BoxColours colours) {
    switch (colours) {
    case BoxColours::BlackOnWhite: {
        // Through the palette, so that the box keeps the style's own frame.
        QPalette palette = box.palette();
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Base, Qt::white);
        box.setPalette(palette);
        break;
    }
    case BoxColours::BlackOnLightGrey:
        box.setStyleSheet(QStringLiteral("background-color: rgb(192, 192, 192); color: black;"));
        break;
    }
}

} // namespace

void applyWindowLook(QWidget& window, const QRect& clientArea, WindowBorder border,
                     const QList<FixedColours>& boxes) {
    // One 8-point font set on the window, which its child widgets take up unless they set their
    // own.
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(8);
    window.setFont(font);
    window.setGeometry(clientArea);
    // Fixed pins both the minimum and maximum size to the client area, so the user cannot resize
    // it; Sizable keeps only the starting geometry.
    if (border == WindowBorder::Fixed)
        window.setFixedSize(clientArea.size());
    for (const FixedColours& fixed : boxes)
        fixColours(*fixed.box, fixed.colours);
}

} // namespace platform
