// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace platform {

// Waits up to waitMs for the notifier to report, and returns what onActivated
// then says (false when time ran out). An event loop rather than a blocking
// wait: the program asked may run on this very thread (in the tests).
template <typename Notifier, typename OnActivated>
bool waitForActivation(Notifier& notifier, int waitMs, OnActivated onActivated) {
    QEventLoop loop;
    bool answered = false;
    QObject::connect(&notifier, &Notifier::activated, &loop, [&] {
        answered = onActivated();
        loop.quit();
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return answered;
}

} // namespace platform
