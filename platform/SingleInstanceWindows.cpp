// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWinEventNotifier>

#include <iterator>
#include <memory>
#include <vector>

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

// The request of a later start, and the first program's answer to it: one
// event for each answer, "-done" for Raised. "Local\" keeps them to this
// user's session, as the mutex is.
std::wstring askName(const QByteArray& name) {
    return wide(name + "-ask");
}
std::wstring answerName(const QByteArray& name, Activation answer) {
    switch (answer) {
    case Activation::Raised:
        break;
    case Activation::AskedForAttention:
        return wide(name + "-attention");
    case Activation::NotShown:
        return wide(name + "-notshown");
    case Activation::Windowless:
        return wide(name + "-windowless");
    }
    return wide(name + "-done");
}

constexpr Activation answers[] = {Activation::Raised, Activation::AskedForAttention,
                                  Activation::NotShown, Activation::Windowless};

// Waits up to waitMs for one of the answer events; false when time ran out.
bool waitForAnswer(const QByteArray& name, int waitMs, Activation* answer) {
    std::vector<std::unique_ptr<Handle>> events;
    std::vector<std::unique_ptr<QWinEventNotifier>> notifiers;
    QEventLoop loop;
    bool answered = false;
    for (const Activation each : answers) {
        auto event = std::make_unique<Handle>(
            OpenEventW(SYNCHRONIZE, FALSE, answerName(name, each).c_str()));
        if (!event->value)
            continue;
        auto notifier = std::make_unique<QWinEventNotifier>(event->value);
        QObject::connect(notifier.get(), &QWinEventNotifier::activated, &loop, [&, each] {
            *answer = each;
            answered = true;
            loop.quit();
        });
        events.push_back(std::move(event));
        notifiers.push_back(std::move(notifier));
    }
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return answered;
}

} // namespace

struct SingleInstance::Held {
    Handle mutex;
    Handle ask;
    Handle answerEvents[std::size(answers)];
    QWinEventNotifier notifier;
};

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QByteArray SingleInstance::identityOf(const QString& folder) {
    // Backup semantics: the only way to open a folder; no right to its contents is asked.
    Handle opened(CreateFileW(reinterpret_cast<const wchar_t*>(folder.utf16()),
                              FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (opened.value == INVALID_HANDLE_VALUE) {
        opened.value = nullptr;
        return {};
    }
    if (!GetFileInformationByHandle(opened.value, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    const quint64 index = (quint64(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return QByteArray::number(information.dwVolumeSerialNumber) + ':' + QByteArray::number(index);
}

QByteArray SingleInstance::nameForIdentity(const QByteArray& identity) {
    return QByteArrayLiteral("Local\\frasalinda-") + digestOf(identity);
}

SingleInstance::Claim SingleInstance::claimName(const QByteArray& name, const QByteArray&,
                                                OnRequest onRequest, int answerWaitMs) {
    auto held = std::make_unique<Held>();
    held->mutex.value = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    if (!held->mutex.value) {
        problem_ = systemError("CreateMutex");
        return Claim::Unguarded;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        held->ask.value = CreateEventW(nullptr, FALSE, FALSE, askName(name).c_str());
        bool made = held->ask.value != nullptr;
        for (size_t each = 0; each < std::size(answers); ++each) {
            held->answerEvents[each].value =
                CreateEventW(nullptr, FALSE, FALSE, answerName(name, answers[each]).c_str());
            made = made && held->answerEvents[each].value;
        }
        if (!made) {
            problem_ = systemError("CreateEvent");
            return Claim::Unguarded;
        }
        held->notifier.setHandle(held->ask.value);
        held->notifier.setEnabled(true);
        held_ = std::move(held);
        onRequest_ = std::move(onRequest);
        connect(&held_->notifier, &QWinEventNotifier::activated, this,
                &SingleInstance::takeRequest);
        return Claim::First;
    }
    // The first program makes its events just after its mutex: look again
    // shortly when they are not there yet.
    for (int round = 0; round < 50; ++round) {
        Handle ask(OpenEventW(EVENT_MODIFY_STATE, FALSE, askName(name).c_str()));
        Handle done(OpenEventW(SYNCHRONIZE, FALSE, answerName(name, Activation::Raised).c_str()));
        if (ask.value && done.value) {
            // Windows lets a program take the foreground only when the one
            // that has it (this start, which the user just made) allows it.
            AllowSetForegroundWindow(ASFW_ANY);
            SetEvent(ask.value);
            return waitForAnswer(name, answerWaitMs, &answer_) ? Claim::Handed : Claim::Unanswered;
        }
        QThread::msleep(20);
    }
    return Claim::Unanswered;
}

void SingleInstance::takeRequest() {
    if (!onRequest_)
        return;
    // No token on Windows: the asker's AllowSetForegroundWindow stands for it.
    Request request;
    request.reply = [self = QPointer<SingleInstance>(this)](Activation what) {
        if (!self || !self->held_)
            return;
        for (size_t each = 0; each < std::size(answers); ++each) {
            if (answers[each] == what)
                SetEvent(self->held_->answerEvents[each].value);
        }
    };
    onRequest_(std::move(request));
}

} // namespace platform
