// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up and idle baseline: the least a Qt Widgets program does to show
// one window of the main window's size. With --text the window also holds a
// line of text and a button, to show what drawing any text costs on its own.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[]) {
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    if (withText) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(
            new QLabel(QStringLiteral("Más vale pájaro en mano que ciento volando.")));
        layout->addWidget(new QPushButton(QStringLiteral("&Siguiente")));
    }
    window.resize(369, 147);
    window.show();
    return application.exec();
}
