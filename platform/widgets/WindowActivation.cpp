// SPDX-License-Identifier: GPL-3.0-or-later
// Alike on every system: what the window asks for and how the answer is known;
// the system's part is in WindowActivation<System>.cpp.
#include "platform/widgets/WindowActivation.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace platform {

namespace {

// How long the desktop is given to hand the focus over. The asking start waits
// five seconds for the answer; both waits together stay well inside that.
constexpr int focusWaitMs = 1500;
constexpr int attentionWaitMs = 500;

// Calls then(true) as soon as the window has the focus, or then(false) when
// waitMs have passed without it (or the window went away).
void whenFocused(const QPointer<QWidget>& window, int waitMs, std::function<void(bool)> then) {
    const auto focused = [window] {
        return window && QApplication::activeWindow() == window->window();
    };
    if (focused()) {
        then(true);
        return;
    }
    struct Wait {
        QMetaObject::Connection focus;
        std::function<void(bool)> then;
        void finish(bool result) {
            QObject::disconnect(focus);
            auto call = std::move(then);
            then = nullptr;
            if (call)
                call(result);
        }
    };
    // Each connection holds the wait; the focus one is dropped when it ends,
    // the timer's once it has fired, and the wait with them.
    auto wait = std::make_shared<Wait>();
    wait->then = std::move(then);
    wait->focus =
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [wait, focused] {
            if (focused())
                wait->finish(true);
        });
    QTimer::singleShot(waitMs, qApp, [wait, focused] { wait->finish(focused()); });
}

} // namespace

void activate(QWidget* window, const QByteArray& token, std::function<void(Activation)> done) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target && window && window->isVisible())
        target = window;
    if (!target) {
        done(Activation::NotShown);
        return;
    }
    if (window && window->isVisible()) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
    }
    const bool mayTakeFocus = activation::useToken(token);
    target->raise();
    target->activateWindow();
    QPointer<QWidget> asking(target);
    whenFocused(asking, mayTakeFocus ? focusWaitMs : 0, [asking, done](bool focused) {
        if (focused || !asking) {
            done(focused ? Activation::Raised : Activation::NotShown);
            return;
        }
        activation::askForAttention(asking);
        // A desktop may answer a request for attention with the focus.
        whenFocused(asking, attentionWaitMs, [done](bool focusedNow) {
            done(focusedNow ? Activation::Raised : Activation::AskedForAttention);
        });
    });
}

} // namespace platform
