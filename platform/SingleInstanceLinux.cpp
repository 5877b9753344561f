// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"
#include "platform/WaitForActivation.h"

#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Socket addresses in the abstract namespace start with a NUL byte.
socklen_t abstractAddress(const QByteArray& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Anyone on the machine may bind or reach an abstract name; only a program of
// the same user counts.
bool sameUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

bool waitForAnswer(int fd, int waitMs) {
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    return waitForActivation(readable, waitMs, [fd] {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 1;
    });
}

} // namespace

struct SingleInstance::Held {
    explicit Held(int fd) : listening(fd), notifier(fd, QSocketNotifier::Read) {}
    ~Held() {
        notifier.setEnabled(false);
        ::close(listening);
    }
    int listening;
    QSocketNotifier notifier;
};

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QByteArray SingleInstance::nameForRealPath(const QString& real) {
    return QByteArrayLiteral("frasalinda/") + QByteArray::number(::getuid()) + '/' + digestOf(real);
}

SingleInstance::Claim SingleInstance::claimName(const QByteArray& name,
                                                std::function<void()> onRequest, int answerWaitMs) {
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, address);

    // Two starts at the same moment both find the name free or both find it
    // taken; a few rounds settle which one runs.
    for (int round = 0; round < 50; ++round) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            problem_ = systemError("socket");
            return Claim::Unguarded;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            if (::listen(fd, 8) != 0) {
                problem_ = systemError("listen");
                ::close(fd);
                return Claim::Unguarded;
            }
            held_ = std::make_unique<Held>(fd);
            onRequest_ = std::move(onRequest);
            connect(&held_->notifier, &QSocketNotifier::activated, this, &SingleInstance::answer);
            return Claim::First;
        }
        if (errno != EADDRINUSE) {
            problem_ = systemError("bind");
            ::close(fd);
            return Claim::Unguarded;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            if (!sameUser(fd)) {
                problem_ = QStringLiteral("the folder's name is held by another user's program");
                ::close(fd);
                return Claim::Unguarded;
            }
            const bool answered = waitForAnswer(fd, answerWaitMs);
            ::close(fd);
            return answered ? Claim::Handed : Claim::Unanswered;
        }
        // Bound but not listening yet, or gone since: look again shortly.
        ::close(fd);
        QThread::msleep(20);
    }
    problem_ = QStringLiteral("the folder's name stayed taken without a program behind it");
    return Claim::Unguarded;
}

void SingleInstance::answer() {
    const int fd = ::accept4(held_->listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return; // the asking program went away first
    if (sameUser(fd)) {
        if (onRequest_)
            onRequest_();
        const char done = 1;
        // MSG_NOSIGNAL: an asker that has given up must not end this program.
        (void)::send(fd, &done, 1, MSG_NOSIGNAL);
    }
    ::close(fd);
}

} // namespace platform
