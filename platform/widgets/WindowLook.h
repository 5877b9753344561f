// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace platform {

enum class WindowBorder { Fixed, Sizable };

// The colours of a text box that the window fixes, whatever the desktop's
// theme. Fixing only the text or only the ground leaves its partner to the
// theme, and a dark theme then puts light text on light grey or black text on
// a dark ground; so both are fixed, and the box reads as on a light theme.
enum class BoxColours {
    BlackOnWhite,     // the text colour is the window's: black, on white
    BlackOnLightGrey, // the ground is the window's: light grey (192, 192, 192), black text
};

struct FixedColours {
    QWidget* box;
    BoxColours colours;
};

// Places a window with the given client area (screen pixels at 96 dots per
// inch), gives it the program's small interface font, so that every caption
// fits its control at the designed sizes, and fixes the colours of the given
// boxes. Everything else follows the desktop's theme.
void applyWindowLook(QWidget& window, const QRect& clientArea, WindowBorder border,
                     const QList<FixedColours>& boxes = {});

} // namespace platform
