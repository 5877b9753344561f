// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayIcon.h"

#include "app/Fr1.h"
#include "art/Artwork.h"
#include "errors/ErrorReporter.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::TrayIcon(Fr1& window) : window_(window) {
    // Each item clicks its button, so that it runs exactly what the button
    // runs, the button's own guard against an open error report included.
    for (QPushButton* button : {window.bt1, window.bt2, window.bt3, window.bt4}) {
        QAction* item = menu_.addAction(button->text());
        item->setObjectName(button->objectName());
        connect(item, &QAction::triggered, button, &QPushButton::click);
    }
    menu_.setObjectName(QStringLiteral("TrayMenu"));

    icon_.setObjectName(QStringLiteral("TrayIcon"));
    icon_.setIcon(art::trayIcon());
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    activate();
            });
    connect(window.Text1, &QPlainTextEdit::textChanged, this, &TrayIcon::followQuote);
    followQuote();

    // A hidden main window is no reason to end: the configuration or about
    // window may be the last one closed while the main window waits here.
    QApplication::setQuitOnLastWindowClosed(false);
    window.installEventFilter(this);
    icon_.show();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::followQuote() {
    icon_.setToolTip(window_.Text1->toPlainText());
}

void TrayIcon::bringBack() {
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
    if (window_.isVisible() && !window_.isMinimized() && window_.isActiveWindow())
        window_.hide();
    else
        bringBack();
}

void TrayIcon::putAway() {
    // Still minimised when the event loop comes back to it: a restore that
    // came in between wins.
    if (window_.isMinimized() && !errors::reportOpen())
        window_.hide();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::WindowStateChange &&
        window_.isMinimized() && !errors::reportOpen())
        // Hidden once the window system has finished minimising it.
        QTimer::singleShot(0, this, &TrayIcon::putAway);
    return QObject::eventFilter(watched, event);
}
