// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "app/Fr1.h"
#include "platform/SingleInstance.h"

#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::SingleInstance;
using testsupport::DataFolder;
using testsupport::lines;
using testsupport::RunningProgram;
using Claim = SingleInstance::Claim;

namespace {

// The program started on a small library, its window in the given state.
bool startIn(RunningProgram& run, const QString& windowState) {
    run.write("Ana\r\n", lines({"A", "B", "-.-"}));
    if (!run.start())
        return false;
    if (windowState == QLatin1String("minimised")) {
        run.window->show();
        run.window->showMinimized();
    } else if (windowState == QLatin1String("shown")) {
        run.window->show();
    }
    return true;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void secondStartInTheSameFolderHandsOver_data();
    void secondStartInTheSameFolderHandsOver();
    void startsInOtherFoldersRunBeside();
    void aFolderLeftByItsProgramIsFree();
    void aHolderThatDoesNotAnswerIsNotWaitedForever();
};

void SingleInstanceTest::secondStartInTheSameFolderHandsOver_data() {
    QTest::addColumn<QString>("windowState");
    QTest::addColumn<bool>("throughLink"); // the second start names the folder by a symbolic link
    QTest::newRow("minimised window, same path") << "minimised" << false;
    QTest::newRow("minimised window, through a link") << "minimised" << true;
    QTest::newRow("window on show") << "shown" << false;
    QTest::newRow("window not shown yet (start-up)") << "hidden" << false;
}

void SingleInstanceTest::secondStartInTheSameFolderHandsOver() {
    QFETCH(QString, windowState);
    QFETCH(bool, throughLink);
    RunningProgram run;
    QVERIFY(startIn(run, windowState));
    const QStringList filesBefore = run.folder.entries();

    int requests = 0;
    SingleInstance first;
    QCOMPARE(first.claim(run.folder.path(),
                         [&] {
                             ++requests;
                             run.window->bringToFront();
                         }),
             Claim::First);

    QTemporaryDir elsewhere;
    QString secondPath = run.folder.path();
    if (throughLink) {
        secondPath = elsewhere.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(run.folder.path(), secondPath));
    }
    SingleInstance second;
    QCOMPARE(second.claim(secondPath, [] { QFAIL("the second start must not be asked"); }),
             Claim::Handed);
    QCOMPARE(requests, 1);
    QCOMPARE(run.window->isVisible(), windowState != QLatin1String("hidden"));
    QVERIFY(!run.window->isMinimized());
    QCOMPARE(run.folder.entries(), filesBefore); // nothing written into the folder
}

void SingleInstanceTest::startsInOtherFoldersRunBeside() {
    DataFolder one;
    DataFolder two;
    SingleInstance first;
    SingleInstance second;
    QCOMPARE(first.claim(one.path(), [] {}), Claim::First);
    QCOMPARE(second.claim(two.path(), [] {}), Claim::First);
    SingleInstance third;
    QCOMPARE(third.claim(
                 two.path(), [] {}, 2000),
             Claim::Handed);
}

void SingleInstanceTest::aFolderLeftByItsProgramIsFree() {
    DataFolder folder;
    auto first = std::make_unique<SingleInstance>();
    QCOMPARE(first->claim(folder.path(), [] {}), Claim::First);
    first.reset();
    SingleInstance next;
    QCOMPARE(next.claim(folder.path(), [] {}), Claim::First);
}

void SingleInstanceTest::aHolderThatDoesNotAnswerIsNotWaitedForever() {
    // A program that holds the name but never answers (stopped, or hung).
    DataFolder folder;
    const QByteArray name = SingleInstance::nameFor(folder.path());
    QVERIFY(!name.isEmpty());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    QCOMPARE(::listen(fd, 4), 0);

    SingleInstance second;
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(second.claim(
                 folder.path(), [] {}, 300),
             Claim::Unanswered);
    QVERIFY(waited.elapsed() >= 300);
    ::close(fd);
}

QTEST_MAIN(SingleInstanceTest)
#include "tst_instance.moc"
