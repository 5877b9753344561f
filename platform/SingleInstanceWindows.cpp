// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"
#include "platform/WaitForActivation.h"

#include <QThread>
#include <QWinEventNotifier>

#include <windows.h>

namespace platform {

namespace {

// A handle closed with its owner.
struct Handle {
    explicit Handle(HANDLE value = nullptr) : value(value) {}
    ~Handle() {
        if (value)
            CloseHandle(value);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE value;
};

std::wstring wide(const QByteArray& name) {
    return QString::fromUtf8(name).toStdWString();
}

QString systemError(const char* what) {
    return QStringLiteral("%1: Windows error %2").arg(QLatin1String(what)).arg(GetLastError());
}

// The request of a later start, and the first program's answer to it. "Local\"
// keeps them to this user's session, as the mutex is.
std::wstring askName(const QByteArray& name) {
    return wide(name + "-ask");
}
std::wstring doneName(const QByteArray& name) {
    return wide(name + "-done");
}

bool waitForAnswer(HANDLE done, int waitMs) {
    QWinEventNotifier signalled(done);
    return waitForActivation(signalled, waitMs, [] { return true; });
}

} // namespace

struct SingleInstance::Held {
    Handle mutex;
    Handle ask;
    Handle done;
    QWinEventNotifier notifier;
};

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QByteArray SingleInstance::nameForRealPath(const QString& real) {
    // Windows' file names ignore case.
    return QByteArrayLiteral("Local\\frasalinda-") + digestOf(real.toLower());
}

SingleInstance::Claim SingleInstance::claimName(const QByteArray& name,
                                                std::function<void()> onRequest, int answerWaitMs) {
    auto held = std::make_unique<Held>();
    held->mutex.value = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    if (!held->mutex.value) {
        problem_ = systemError("CreateMutex");
        return Claim::Unguarded;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        held->ask.value = CreateEventW(nullptr, FALSE, FALSE, askName(name).c_str());
        held->done.value = CreateEventW(nullptr, FALSE, FALSE, doneName(name).c_str());
        if (!held->ask.value || !held->done.value) {
            problem_ = systemError("CreateEvent");
            return Claim::Unguarded;
        }
        held->notifier.setHandle(held->ask.value);
        held->notifier.setEnabled(true);
        held_ = std::move(held);
        onRequest_ = std::move(onRequest);
        connect(&held_->notifier, &QWinEventNotifier::activated, this, &SingleInstance::answer);
        return Claim::First;
    }
    // The first program makes its events just after its mutex: look again
    // shortly when they are not there yet.
    for (int round = 0; round < 50; ++round) {
        Handle ask(OpenEventW(EVENT_MODIFY_STATE, FALSE, askName(name).c_str()));
        Handle done(OpenEventW(SYNCHRONIZE, FALSE, doneName(name).c_str()));
        if (ask.value && done.value) {
            // Windows lets a program take the foreground only when the one
            // that has it (this start, which the user just made) allows it.
            AllowSetForegroundWindow(ASFW_ANY);
            SetEvent(ask.value);
            return waitForAnswer(done.value, answerWaitMs) ? Claim::Handed : Claim::Unanswered;
        }
        QThread::msleep(20);
    }
    return Claim::Unanswered;
}

void SingleInstance::answer() {
    if (onRequest_)
        onRequest_();
    SetEvent(held_->done.value);
}

} // namespace platform
