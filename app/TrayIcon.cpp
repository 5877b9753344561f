// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayIcon.h"

#include "app/Fr1.h"
#include "art/Artwork.h"
#include "errors/ErrorReporter.h"
#include "platform/widgets/TrayItemTitle.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>

namespace {

// How often an X11 tray is looked at while the window waits for one or is put away.
constexpr std::chrono::milliseconds LookEvery{500};

// What hosts show for the icon where they list it by name.
const char* const Title = "Frasalinda";

} // namespace

TrayIcon::TrayIcon(Fr1& window) : window_(window) {
    // Each item clicks its button, so that it runs exactly what the button
    // runs, the button's own guard against an open error report included.
    for (QPushButton* button : {window.bt1, window.bt2, window.bt3, window.bt4}) {
        QAction* item = menu_.addAction(button->text());
        item->setObjectName(button->objectName());
        connect(item, &QAction::triggered, button, &QPushButton::click);
    }
    menu_.setObjectName(QStringLiteral("TrayMenu"));
    window.installEventFilter(this);

    look_.setInterval(LookEvery);
    connect(&look_, &QTimer::timeout, this, &TrayIcon::areaChanged);
    waitEnd_.setSingleShot(true);
    connect(&waitEnd_, &QTimer::timeout, this, &TrayIcon::endWait);
    connect(&hosts_, &platform::NotificationHosts::changed, this, &TrayIcon::areaChanged);
    connect(&hosts_, &platform::NotificationHosts::registryReplaced, this, [this] {
        // Shown again, Qt's icon registers with the new owner.
        if (icon_ && throughHosts_) {
            icon_->hide();
            icon_->show();
            platform::titleTrayItem(QLatin1String(Title));
        }
    });

    // Qt 6.4 decides once, at its icon's making, whether it speaks to the
    // StatusNotifierItem hosts or to an X11 tray, and only the X11 tray is
    // waited for when it is not there yet. On X11 the icon is made at once
    // (and Qt embeds it in a tray that comes later); elsewhere it is made
    // when a host is there.
    if (hosts_.present() || !hosts_.followed() ||
        QGuiApplication::platformName() == QLatin1String("xcb"))
        makeIcon();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::makeIcon() {
    throughHosts_ = hosts_.present();
    icon_.emplace();
    icon_->setObjectName(QStringLiteral("TrayIcon"));
    icon_->setIcon(art::trayIcon());
    icon_->setContextMenu(&menu_);
    connect(&*icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    activate();
            });
    connect(window_.Text1, &QPlainTextEdit::textChanged, this, &TrayIcon::followQuote);
    followQuote();
    // A hidden main window is no reason to end: the configuration or about
    // window may be the last one closed while the main window waits here.
    QApplication::setQuitOnLastWindowClosed(false);
    icon_->show();
    platform::titleTrayItem(QLatin1String(Title));
}

bool TrayIcon::present() const {
    if (!icon_)
        return false;
    if (throughHosts_)
        return hosts_.present();
    // On X11: a tray holds the system tray selection now.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::followQuote() {
    icon_->setToolTip(window_.Text1->toPlainText());
}

void TrayIcon::startAway(std::chrono::milliseconds wait) {
    if (present())
        return;
    waiting_ = true;
    waitEnd_.start(wait);
    watchArea();
}

void TrayIcon::endWait() {
    waiting_ = false;
    waitEnd_.stop();
    watchArea();
    if (!present() && window_.isHidden())
        window_.show();
}

void TrayIcon::bringBack() {
    if (waiting_)
        endWait();
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show();
    window_.raise();
    window_.activateWindow();
    // Put away a moment ago, the window can still be the focus window as far
    // as Qt's window system layer knows: the focus coming back then changes
    // nothing there, and the widgets never hear of it (no keyboard focus, not
    // active for a screen reader, the next click would not put it away).
    if (QGuiApplication::focusWindow() == window_.windowHandle() && !window_.isActiveWindow())
        QApplication::setActiveWindow(&window_);
}

void TrayIcon::activate() {
    if (errors::reportOpen())
        return;
    // A host that knows no double click sends one activation for each click:
    // the second of two within the double-click time leaves the window where
    // the first put it.
    if (lastClick_.isValid() &&
        lastClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        lastClick_.invalidate();
        return;
    }
    lastClick_.start();
    if (window_.isVisible() && !window_.isMinimized() && window_.isActiveWindow())
        hideWindow();
    else
        bringBack();
}

void TrayIcon::hideWindow() {
    window_.hide();
    watchArea();
}

void TrayIcon::putAway() {
    // Still minimised when the event loop comes back to it: a restore that
    // came in between wins. With no notification area it stays minimised.
    if (window_.isMinimized() && !errors::reportOpen() && present())
        hideWindow();
}

void TrayIcon::areaChanged() {
    if (!icon_ && hosts_.present())
        makeIcon();
    const bool there = present();
    if (waiting_ && there) {
        waiting_ = false;
        waitEnd_.stop();
    }
    // The last notification area gone: a window put away there comes back.
    if (!there && !waiting_ && window_.isHidden() && !errors::reportOpen()) {
        window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
        window_.show();
    }
    watchArea();
}

void TrayIcon::watchArea() {
    // The hosts say when they come and go; an X11 tray is looked at, and only
    // while it matters.
    const bool needed = icon_ && !throughHosts_ && (waiting_ || window_.isHidden());
    if (needed && !look_.isActive())
        look_.start();
    else if (!needed)
        look_.stop();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::WindowStateChange &&
        window_.isMinimized() && !errors::reportOpen())
        // Hidden once the window system has finished minimising it.
        QTimer::singleShot(0, this, &TrayIcon::putAway);
    return QObject::eventFilter(watched, event);
}
