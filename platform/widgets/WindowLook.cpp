#include "platform/widgets/WindowLook.h"

#include <QFont>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace platform {

void applyWindowLook(QWidget& window, const QRect& clientArea, WindowBorder border) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(8);
    window.setFont(font);
    window.setGeometry(clientArea);
    if (border == WindowBorder::Fixed)
        window.setFixedSize(clientArea.size());
}

void clickOnEnterWhenFocused(std::initializer_list<QPushButton*> buttons) {
    for (QPushButton* button : buttons)
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QObject::connect(
                new QShortcut(QKeySequence(key), button, nullptr, nullptr, Qt::WidgetShortcut),
                &QShortcut::activated, button, &QPushButton::click);
}

} // namespace platform
