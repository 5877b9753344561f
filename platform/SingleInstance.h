// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Activation.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// One program per data folder. The first start in a folder listens on a local
// socket named after the folder's identity (its device and inode, so that a
// symbolic link or a bind mount is the same folder) and the user; a later
// start in the same folder finds it there, hands over its launch token, asks
// it to come to the front and does not run. On Linux the name lives in the
// abstract socket namespace, on Windows (the folder's volume serial number and
// file index) it names a mutex and events in the session's namespace: nothing
// is written to the disk, and the system drops it the moment its program ends,
// however it ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,      // this program has the folder; requests reach onRequest
        Handed,     // another program has it and answered (see answer())
        Unanswered, // another program has it but did not answer in time
        Unguarded,  // no claim could be made (see problem()); the program runs anyway
    };

    // A later start's request: its launch token (empty when it had none), and
    // the answer to send it once known, at most once. A request dropped
    // unanswered leaves the later start to report that it had no answer.
    struct Request {
        QByteArray token;
        std::function<void(Activation)> reply;
    };
    using OnRequest = std::function<void(Request)>;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the folder. If another program has it, hands it token and waits
    // up to answerWaitMs for its answer. onRequest runs, on this thread, for
    // every later start that asks while this object lives.
    Claim claim(const QString& folder, const QByteArray& token, OnRequest onRequest,
                int answerWaitMs = 5000);

    // What the program that has the folder did, after a Handed claim.
    Activation answer() const { return answer_; }

    // Why the last claim was Unguarded.
    QString problem() const { return problem_; }

    // The socket's name for a folder, empty when the folder cannot be found.
    static QByteArray nameFor(const QString& folder);

private:
    void takeRequest();
    // The system's part of a claim and of the name, on a folder that was found.
    Claim claimName(const QByteArray& name, const QByteArray& token, OnRequest onRequest,
                    int answerWaitMs);
    static QByteArray nameForIdentity(const QByteArray& identity);
    // The folder's identity on this system, empty when it cannot be found.
    static QByteArray identityOf(const QString& folder);
    // A short name for an identity, whatever its length.
    static QByteArray digestOf(const QByteArray& identity);

    // What the system holds for a claim made; each system has its own.
    struct Held;
    std::unique_ptr<Held> held_;
    OnRequest onRequest_;
    Activation answer_ = Activation::Raised;
    QString problem_;
};

} // namespace platform
