#pragma once

#include <QRect>

class QWidget;

namespace platform {

enum class WindowBorder { Fixed, Sizable };

// Places a window with the given client area (screen pixels at 96 dots per
// inch) and gives it the program's small interface font, so that every
// caption fits its control at the designed sizes.
void applyWindowLook(QWidget& window, const QRect& clientArea, WindowBorder border);

} // namespace platform
