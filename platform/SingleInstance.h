// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// One program per data folder. The first start in a folder listens on a local
// socket named after the folder's real path and the user; a later start in the
// same folder finds it there, asks it to come to the front and does not run.
// On Linux the name lives in the abstract socket namespace, on Windows it names
// a mutex and two events in the session's namespace: nothing is written to the
// disk, and the system drops it the moment its program ends, however it ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,      // this program has the folder; requests reach onRequest
        Handed,     // another program has it and was asked to come to the front
        Unanswered, // another program has it but did not answer in time
        Unguarded,  // no claim could be made (see problem()); the program runs anyway
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the folder. onRequest runs, on this thread, for every later start
    // that asks while this object lives.
    Claim claim(const QString& folder, std::function<void()> onRequest, int answerWaitMs = 5000);

    // Why the last claim was Unguarded.
    QString problem() const { return problem_; }

    // The socket's name for a folder, empty when the folder has no real path.
    static QByteArray nameFor(const QString& folder);

private:
    void answer();
    // The system's part of a claim and of the name, on a folder that has a real path.
    Claim claimName(const QByteArray& name, std::function<void()> onRequest, int answerWaitMs);
    static QByteArray nameForRealPath(const QString& real);
    // A short name for a path, whatever its length.
    static QByteArray digestOf(const QString& path);

    // What the system holds for a claim made; each system has its own.
    struct Held;
    std::unique_ptr<Held> held_;
    std::function<void()> onRequest_;
    QString problem_;
};

} // namespace platform
