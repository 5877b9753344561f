// SPDX-License-Identifier: GPL-3.0-or-later
#include "Panels.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

namespace {

// Every panel claims this one bus name, and the daemon queues the later claimants.
const QString Registry = QStringLiteral("org.kde.StatusNotifierWatcher");

// The registry's side of the protocol, as a panel's host offers it.
class Registrar : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    // The flag is atomic because setHost writes it on the test's thread while the property getter
    // reads it on the panels' thread.
    std::atomic<bool> host = false;

    bool hostRegistered() const { return host; }
    // The lock guards the list against a registration arriving on the panels' thread while the
    // list is read.
    QStringList items() const {
        QMutexLocker lock(&mutex_);
        return registered_;
    }
    int protocolVersion() const { return 0; }

public slots:
    // The trailing QDBusMessage parameter is filled by QtDBus and is not part of the call's
    // signature. A service "/Item" is stored under the caller's unique name, and a bus name is
    // stored as given.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item may give its object path alone: its bus name is the caller's.
        const QString item = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        {
            QMutexLocker lock(&mutex_);
            registered_ << item;
        }
        emit StatusNotifierItemRegistered(item);
    }
    // A host registering itself is accepted and ignored. Whether there is a host comes only from
    // the host flag.
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    mutable QMutex mutex_;
    QStringList registered_;
};

} // namespace

struct Panels::State {
    QProcess bus;
    // The panels answer from a thread of their own, as from another process:
    // the program asks the bus and waits for the answer.
    QThread panels;
    QObject inPanels; // runs what a panel does in the panels' thread
    QString address;
    QMap<int, Registrar*> registrars;

    // Panel 3 is named "panel3". connection(n) looks up, by that name, the connection that open
    // made on the panels' thread.
    static QString connectionName(int n) { return QStringLiteral("panel%1").arg(n); }
    QDBusConnection connection(int n) const { return QDBusConnection(connectionName(n)); }
};

Panels::Panels() : state_(std::make_unique<State>()) {}

// Panels are closed only while the thread runs, because close blocks until the thread runs its
// call. The thread is then stopped, and the daemon is killed and waited for.
Panels::~Panels() {
    if (state_->panels.isRunning())
        for (const int n : state_->registrars.keys())
            close(n);
    state_->panels.quit();
    state_->panels.wait();
    if (state_->bus.state() != QProcess::NotRunning) {
        state_->bus.kill();
        state_->bus.waitForFinished();
    }
}

bool Panels::start() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return false;
    // --print-address=1 makes the daemon write its address to standard output. The first line is
    // read within 10 seconds.
    state_->bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
    if (!state_->bus.waitForStarted() || !state_->bus.waitForReadyRead(10000))
        return false;
    state_->address = QString::fromUtf8(state_->bus.readLine().trimmed());
    // inPanels has to be in the thread before the thread starts, so that the blocking calls of
    // open and close run there.
    state_->inPanels.moveToThread(&state_->panels);
    state_->panels.start();
    // The variable is set only once the address is known. sessionBus() then connects to this
    // private daemon, which is why start has to come before any other use of the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", state_->address.toUtf8());
    return QDBusConnection::sessionBus().isConnected();
}

bool Panels::available() const {
    return !state_->address.isEmpty();
}

// The blocking connection makes the caller wait, so the lambda can capture locals by reference.
// The connection and the Registrar are created on the panels' thread, so their events run there.
// QueueService puts this panel behind the current holder, and DontAllowReplacement keeps later
// panels from taking the name over.
void Panels::open(int n, bool host) {
    Registrar* registrar = nullptr;
    QMetaObject::invokeMethod(
        &state_->inPanels,
        [&] {
            QDBusConnection bus =
                QDBusConnection::connectToBus(state_->address, State::connectionName(n));
            registrar = new Registrar;
            registrar->host = host;
            bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), registrar,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                   QDBusConnection::ExportAllProperties);
            bus.interface()->registerService(Registry, QDBusConnectionInterface::QueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        },
        Qt::BlockingQueuedConnection);
    state_->registrars.insert(n, registrar);
}

void Panels::close(int n) {
    // The panel is taken out of the map first. Once its connection is dropped, the daemon hands
    // the name to the next panel in the queue.
    Registrar* registrar = state_->registrars.take(n);
    QMetaObject::invokeMethod(
        &state_->inPanels,
        [&] {
            QDBusConnection::disconnectFromBus(State::connectionName(n));
            delete registrar;
        },
        Qt::BlockingQueuedConnection);
}

void Panels::setHost(int n, bool host) {
    Registrar* registrar = state_->registrars.value(n);
    // The flag is set before the signal is emitted, so a property read prompted by the signal
    // already sees the new value.
    registrar->host = host;
    QMetaObject::invokeMethod(
        &state_->inPanels,
        [&] {
            if (host)
                emit registrar->StatusNotifierHostRegistered();
            else
                emit registrar->StatusNotifierHostUnregistered();
        },
        Qt::BlockingQueuedConnection);
}

// The owner of the registry name is asked through this process's session connection and compared
// with the panel's unique name. A closed panel's connection is not connected, so it gives false.
bool Panels::holds(int n) const {
    const QDBusConnection bus = state_->connection(n);
    return bus.isConnected() &&
           QDBusConnection::sessionBus().interface()->serviceOwner(Registry).value() ==
               bus.baseService();
}

#include "PanelsPosix.moc"
