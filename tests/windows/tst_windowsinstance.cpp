// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/SingleInstance.h"

#include <QtTest>

#include <windows.h>

using platform::SingleInstance;
using testsupport::DataFolder;
using Claim = SingleInstance::Claim;
using platform::Activation;

namespace {

// Answers every request with Raised; used where the test checks only the claim's result, not what
// is asked.
void raising(SingleInstance::Request request) {
    request.reply(Activation::Raised);
}

} // namespace

// Each test claims a folder through SingleInstance and checks whether a later claim on the same or
// another folder comes first, is handed over, or gets no answer.
class WindowsInstanceTest : public QObject {
    Q_OBJECT

private slots:
    // Windows' file names ignore case: the same folder written otherwise is
    // still the same folder.
    void secondStartInTheSameFolderHandsOver_data() {
        QTest::addColumn<bool>("otherCase");
        QTest::newRow("same path") << false;
        QTest::newRow("path in other letters' case") << true;
    }

    void secondStartInTheSameFolderHandsOver() {
        QFETCH(bool, otherCase);
        DataFolder folder;
        int requests = 0;
        // The first holder counts the requests it gets and answers each with AskedForAttention, so
        // the second start's answer can be told from the Raised that raising() gives.
        SingleInstance first;
        QCOMPARE(first.claim(folder.path(), {},
                             [&](SingleInstance::Request request) {
                                 ++requests;
                                 request.reply(Activation::AskedForAttention);
                             }),
                 Claim::First);
        // Upper-casing the whole path, drive and all, still names the same folder on Windows.
        const QString path = otherCase ? folder.path().toUpper() : folder.path();
        SingleInstance second;
        // The second start's handler must never run: its request goes to the first holder.
        QCOMPARE(second.claim(
                     path, {},
                     [](SingleInstance::Request) { QFAIL("the second start must not be asked"); }),
                 Claim::Handed);
        QCOMPARE(requests, 1);
        // The first holder's reply reaches the second start through answer().
        QCOMPARE(second.answer(), Activation::AskedForAttention);
        QCOMPARE(folder.entries(), QStringList()); // nothing written into the folder
    }

    void startsInOtherFoldersRunBeside() {
        DataFolder one;
        DataFolder two;
        SingleInstance first;
        SingleInstance second;
        QCOMPARE(first.claim(one.path(), {}, raising), Claim::First);
        // Two folders make two names, so both claims come first.
        QCOMPARE(second.claim(two.path(), {}, raising), Claim::First);
    }

    void aFolderLeftByItsProgramIsFree() {
        DataFolder folder;
        auto first = std::make_unique<SingleInstance>();
        QCOMPARE(first->claim(folder.path(), {}, raising), Claim::First);
        // Destroying the holder gives up its claim before the next start.
        first.reset();
        SingleInstance next;
        QCOMPARE(next.claim(folder.path(), {}, raising), Claim::First);
    }

    void aHolderThatDoesNotAnswerIsNotWaitedForever() {
        // A program that holds the name but never answers (stopped, or hung).
        DataFolder folder;
        const QByteArray name = SingleInstance::nameFor(folder.path());
        QVERIFY(!name.isEmpty());
        const auto wide = [](const QByteArray& text) {
            return QString::fromUtf8(text).toStdWString();
        };
        // The test holds the mutex and both events itself but never answers, standing in for a
        // hung program.
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name).c_str());
        const HANDLE ask = CreateEventW(nullptr, FALSE, FALSE, wide(name + "-ask").c_str());
        const HANDLE done = CreateEventW(nullptr, FALSE, FALSE, wide(name + "-done").c_str());
        QVERIFY(mutex && ask && done);

        SingleInstance second;
        QElapsedTimer waited;
        waited.start();
        // The fourth argument is the wait in milliseconds; the claim gives up after at least 300
        // ms.
        QCOMPARE(second.claim(folder.path(), {}, raising, 300), Claim::Unanswered);
        QVERIFY(waited.elapsed() >= 300);
        // Closing the handles frees the names for the next tests.
        CloseHandle(done);
        CloseHandle(ask);
        CloseHandle(mutex);
    }
};

QTEST_MAIN(WindowsInstanceTest)
#include "tst_windowsinstance.moc"
