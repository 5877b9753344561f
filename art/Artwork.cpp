// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/Artwork.h"

#include <QIconEngine>
#include <QPainter>

#include <optional>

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
    // BMP, so that every start does not load the PNG decoder for them.
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/art/icon-16.bmp"), "BMP"));
    icon.addPixmap(QPixmap(QStringLiteral(":/art/icon-32.bmp"), "BMP"));
    return icon;
}

namespace {

// The notification area's icon, read from its pictures the first time it is
// drawn or asked for its sizes: it is made at every start, and with no
// notification area it is never drawn. Every answer is that of Qt's own
// icon of the same pictures.
class TrayIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The rectangle is already fitted to the picture: no alignment moves it.
        read().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return read().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // Asked for size in device pixels; Qt's icon takes it in logical ones.
        if (!(scale > 1.0))
            return pixmap(size, mode, state);
        return read().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Qt's choice among the pictures (all of them normal and off, which
        // every mode and state falls back to): the smallest that covers
        // size, else the largest; scaled down to fit.
        const auto area = [](const QSize& s) { return s.width() * s.height(); };
        QSize chosen;
        for (const QSize& available : read().availableSizes(QIcon::Normal, QIcon::Off)) {
            const bool covers = area(available) >= area(size);
            const bool chosenCovers = !chosen.isEmpty() && area(chosen) >= area(size);
            if (chosen.isEmpty() || (covers && (!chosenCovers || area(available) < area(chosen))) ||
                (!covers && !chosenCovers && area(available) > area(chosen)))
                chosen = available;
        }
        if (chosen.width() > size.width() || chosen.height() > size.height())
            chosen.scale(size, Qt::KeepAspectRatio);
        return chosen;
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return read().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("frasalinda-tray"); }
    QIconEngine* clone() const override { return new TrayIconEngine(*this); }

private:
    const QIcon& read() {
        if (!icon_) {
            icon_.emplace();
            for (const int size : {16, 22, 24, 32, 44, 48, 64})
                icon_->addPixmap(QPixmap(QStringLiteral(":/art/icon-%1.png").arg(size), "PNG"));
        }
        return *icon_;
    }

    std::optional<QIcon> icon_;
};

} // namespace

QIcon trayIcon() {
    return QIcon(new TrayIconEngine);
}

QPixmap bannerPicture(qreal devicePixelRatio) {
    return picture("banner", "bmp", "BMP", devicePixelRatio);
}

QPixmap aboutPicture(qreal devicePixelRatio) {
    return picture("about", "jpg", "JPG", devicePixelRatio);
}

} // namespace art
