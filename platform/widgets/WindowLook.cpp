#include "platform/widgets/WindowLook.h"

#include <QFont>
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

} // namespace platform
