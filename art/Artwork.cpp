// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/Artwork.h"

namespace art {

namespace {

// Formats are named so that loading a picture does not probe every image plugin.
QPixmap picture(const char* name, const char* extension, const char* format,
                qreal devicePixelRatio) {
    // Any ratio above 1 takes the large drawing: scaled down it stays sharp,
    // while the small one scaled up blurs.
    const bool large = devicePixelRatio > 1.0;
    QPixmap pixmap(
        QStringLiteral(":/art/%1%2.%3")
            .arg(QLatin1String(name), QLatin1String(large ? "@2x" : ""), QLatin1String(extension)),
        format);
    pixmap.setDevicePixelRatio(large ? 2.0 : 1.0);
    return pixmap;
}

} // namespace

QIcon programIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/art/icon-16.png"), "PNG"));
    icon.addPixmap(QPixmap(QStringLiteral(":/art/icon-32.png"), "PNG"));
    return icon;
}

QIcon trayIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 44, 48, 64})
        icon.addPixmap(QPixmap(QStringLiteral(":/art/icon-%1.png").arg(size), "PNG"));
    return icon;
}

QPixmap bannerPicture(qreal devicePixelRatio) {
    return picture("banner", "bmp", "BMP", devicePixelRatio);
}

QPixmap aboutPicture(qreal devicePixelRatio) {
    return picture("about", "jpg", "JPG", devicePixelRatio);
}

} // namespace art
