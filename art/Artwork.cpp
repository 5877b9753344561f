#include "art/Artwork.h"

namespace art {

QIcon programIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/art/icon-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/art/icon-32.png"), QSize(32, 32));
    return icon;
}

QPixmap bannerPicture() { return QPixmap(QStringLiteral(":/art/banner.bmp")); }

QPixmap aboutPicture() { return QPixmap(QStringLiteral(":/art/about.jpg")); }

} // namespace art
