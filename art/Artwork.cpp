#include "art/Artwork.h"

namespace art {

// Formats are named so that loading a picture does not probe every image plugin.

QIcon programIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/art/icon-16.png"), "PNG"));
    icon.addPixmap(QPixmap(QStringLiteral(":/art/icon-32.png"), "PNG"));
    return icon;
}

QPixmap bannerPicture() {
    return QPixmap(QStringLiteral(":/art/banner.bmp"), "BMP");
}

QPixmap aboutPicture() {
    return QPixmap(QStringLiteral(":/art/about.jpg"), "JPG");
}

} // namespace art
