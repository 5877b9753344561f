// SPDX-License-Identifier: GPL-3.0-or-later
// Toolchain smoke test for the Windows build: a window with a label and a
// button. It writes what it finds, one fact a line, to the file named by its
// first argument, waits the milliseconds named by the second (time for a
// screenshot), presses its own button and ends.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {

// Writes a picture in the format and reads it back: a format plugin that is
// missing or broken fails here rather than when the program loads its art.
bool roundTrips(const char* format) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return false;
    QImage back;
    if (!back.loadFromData(bytes, format) || back.size() != image.size())
        return false;
    // JPEG is lossy: near the colour is enough.
    const QColor centre = back.pixelColor(16, 16);
    return qAbs(centre.red() - 200) < 16 && qAbs(centre.green() - 40) < 16 &&
           qAbs(centre.blue() - 40) < 16;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const int holdMs = args.size() > 2 ? args.at(2).toInt() : 0;

    QFile reportFile(args.at(1));
    if (!reportFile.open(QIODevice::WriteOnly | QIODevice::Text))
        return 3;
    QTextStream report(&reportFile);
    const auto say = [&](const QString& line) {
        report << line << '\n';
        report.flush();
    };

    say(QStringLiteral("qt ") + QString::fromLatin1(qVersion()));
    say(QStringLiteral("platform ") + QGuiApplication::platformName());
    say(QStringLiteral("style ") + app.style()->name());
    QStringList formats;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        formats << QString::fromLatin1(format);
    say(QStringLiteral("formats ") + formats.join(QLatin1Char(' ')));
    say(QStringLiteral("jpeg ") + (roundTrips("JPEG") ? "ok" : "failed"));
    say(QStringLiteral("ico ") + (roundTrips("ICO") ? "ok" : "failed"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Prueba de humo"));
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Hola desde Qt %1 en Windows").arg(qVersion()));
    auto* button = new QPushButton(QStringLiteral("Pulsar"));
    layout->addWidget(label);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, &app, [&] {
        label->setText(QStringLiteral("Pulsado"));
        say(QStringLiteral("clicked"));
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    window.show();

    // Waits for the window system to put the window on screen, then gives the
    // caller its time and presses the button.
    int waitedMs = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        waitedMs += poll.interval();
        QWindow* handle = window.windowHandle();
        if (handle && handle->isExposed()) {
            poll.stop();
            say(QStringLiteral("shown %1x%2").arg(window.width()).arg(window.height()));
            QTimer::singleShot(holdMs, button, &QPushButton::click);
        } else if (waitedMs >= 20000) {
            poll.stop();
            say(QStringLiteral("never shown"));
            app.exit(4);
        }
    });
    poll.start(50);

    return app.exec();
}
