// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/NotificationHosts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace platform {

namespace {

const QString Registry = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString RegistryPath = QStringLiteral("/StatusNotifierWatcher");
// A panel that does not answer within this is taken for none.
constexpr int AnswerWait = 2000; // milliseconds

} // namespace

NotificationHosts::NotificationHosts(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    followed_ = true;
    auto* owner =
        new QDBusServiceWatcher(Registry, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& before, const QString& now) {
                lookAgain();
                // Qt registers its icon again when the name comes back after
                // a gap, not when a queued panel takes it over at once.
                if (!before.isEmpty() && !now.isEmpty())
                    emit registryReplaced();
            });
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(Registry, RegistryPath, Registry, QLatin1String(signal), this,
                    SLOT(lookAgain()));
    lookAgain();
}

NotificationHosts::~NotificationHosts() = default;

void NotificationHosts::lookAgain() {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        Registry, RegistryPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    ask << Registry << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asking must not start a registry that the session would otherwise not run.
    ask.setAutoStartService(false);
    const QDBusMessage answer = QDBusConnection::sessionBus().call(ask, QDBus::Block, AnswerWait);
    const bool now =
        answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
        qvariant_cast<QDBusVariant>(answer.arguments().constFirst()).variant().toBool();
    if (now == present_)
        return;
    present_ = now;
    emit changed();
}

} // namespace platform
