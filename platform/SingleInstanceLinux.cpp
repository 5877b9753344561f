// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include "platform/Paths.h"
#include "platform/WaitForActivation.h"

#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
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

// A launch token is a short line of text; anything longer is not one.
constexpr int maximumTokenLength = 4096;

// The request: the token, then a line end (which no token holds).
bool sendRequest(int fd, QByteArray token) {
    token.truncate(token.indexOf('\n') < 0 ? token.size() : token.indexOf('\n'));
    token.append('\n');
    // MSG_NOSIGNAL: a first program that went away must not end this one.
    return ::send(fd, token.constData(), static_cast<size_t>(token.size()), MSG_NOSIGNAL) ==
           token.size();
}

// The asker sends its request before it waits: a short wait covers a busy
// machine, and an asker that sends nothing is not waited for long.
bool receiveRequest(int fd, QByteArray* token) {
    const timeval wait{1, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
        return false;
    QByteArray line;
    char chunk[512];
    while (line.size() <= maximumTokenLength) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        line.append(chunk, static_cast<int>(got));
        const int end = line.indexOf('\n');
        if (end >= 0) {
            *token = line.left(end);
            return true;
        }
    }
    return false;
}

bool waitForAnswer(int fd, int waitMs, Activation* answer) {
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    return waitForActivation(readable, waitMs, [fd, answer] {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 1 && activationFrom(byte, answer);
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

QByteArray SingleInstance::identityOf(const QString& folder) {
    struct stat status {};
    if (::stat(nativePath(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return QByteArray::number(static_cast<qulonglong>(status.st_dev)) + ':' +
           QByteArray::number(static_cast<qulonglong>(status.st_ino));
}

QByteArray SingleInstance::nameForIdentity(const QByteArray& identity) {
    return QByteArrayLiteral("frasalinda/") + QByteArray::number(::getuid()) + '/' +
           digestOf(identity);
}

SingleInstance::Claim SingleInstance::claimName(const QByteArray& name, const QByteArray& token,
                                                OnRequest onRequest, int answerWaitMs) {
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
            connect(&held_->notifier, &QSocketNotifier::activated, this,
                    &SingleInstance::takeRequest);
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
            const bool answered =
                sendRequest(fd, token) && waitForAnswer(fd, answerWaitMs, &answer_);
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

void SingleInstance::takeRequest() {
    const int fd = ::accept4(held_->listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return; // the asking program went away first
    // The connection stays open until the answer is known, and closes with
    // the last copy of the reply, answered or not.
    const auto connection = std::shared_ptr<int>(new int(fd), [](int* open) {
        ::close(*open);
        delete open;
    });
    Request request;
    if (!sameUser(fd) || !receiveRequest(fd, &request.token) || !onRequest_)
        return;
    request.reply = [connection](Activation what) {
        const char byte = static_cast<char>(what);
        // MSG_NOSIGNAL: an asker that has given up must not end this program.
        (void)::send(*connection, &byte, 1, MSG_NOSIGNAL);
    };
    onRequest_(std::move(request));
}

} // namespace platform
