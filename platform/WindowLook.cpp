/*
 * Gives a window its small interface font, its place and size (pinned when the border is fixed)
 * and fixed colours on the chosen boxes. Separately, it makes chosen buttons click on Return or
 * Enter while they have focus. The two calls share no state and may be made in either order.
 */
#include "platform/WindowLook.h"

#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace platform {

namespace {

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
                     std::initializer_list<FixedColours> boxes) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(8);
    window.setFont(font);
    window.setGeometry(clientArea);
    // A fixed border pins the window to the client area's size, so the user cannot resize it.
    if (border == WindowBorder::Fixed)
        window.setFixedSize(clientArea.size());
    for (const FixedColours& fixed : boxes)
        fixColours(*fixed.box, fixed.colours);
}

void clickOnEnterWhenFocused(std::initializer_list<QPushButton*> buttons) {
    // A widget shortcut fires only while the button itself has focus. Each button gets two, one
    // for each key, and the button is their parent.
    for (QPushButton* button : buttons)
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QObject::connect(
                new QShortcut(QKeySequence(key), button, nullptr, nullptr, Qt::WidgetShortcut),
                &QShortcut::activated, button, &QPushButton::click);
}

} // namespace platform
