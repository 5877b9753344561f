#pragma once

#include <QRect>

#include <initializer_list>

class QPushButton;
class QWidget;

namespace platform {

enum class WindowBorder { Fixed, Sizable };

// Places a window with the given client area (screen pixels at 96 dots per
// inch) and gives it the program's small interface font, so that every
// caption fits its control at the designed sizes.
void applyWindowLook(QWidget& window, const QRect& clientArea, WindowBorder border);

// Enter clicks each button while it has the focus, as Space does. Qt leaves
// Enter to a dialog's default button, and these windows have none.
void clickOnEnterWhenFocused(std::initializer_list<QPushButton*> buttons);

} // namespace platform
