// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up floor for Frasalinda: a window with the main window's widgets
// and nothing else. The banner picture, a read-only wrapping text box holding
// a quote and the four captioned buttons, at the main window's geometry and in
// its font; no icon, no files, no timer, no hidden second window. What the
// program costs beyond this is its own.
#include "art/Artwork.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(8);
    window.setFont(font);

    auto* banner = new QLabel(&window);
    banner->setGeometry(8, 8, 353, 39);
    banner->setPixmap(art::bannerPicture());
    banner->adjustSize();

    auto* quote = new QPlainTextEdit(&window);
    quote->setGeometry(8, 56, 353, 49);
    quote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    quote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    quote->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    quote->setReadOnly(true);
    quote->setPlainText(QStringLiteral("Más vale pájaro en mano que ciento volando."));

    const struct {
        const char* caption;
        int x, width;
    } buttons[] = {{"&Siguiente", 8, 81},
                   {"&Configuración", 96, 81},
                   {"&Acerca de...", 184, 81},
                   {"&Salir", 272, 89}};
    for (const auto& button : buttons)
        (new QPushButton(QString::fromUtf8(button.caption), &window))
            ->setGeometry(button.x, 112, button.width, 25);

    window.setGeometry(44, 102, 369, 147);
    window.setFixedSize(369, 147);
    window.show();
    return application.exec();
}
