// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "app/Fr1.h"
#include "platform/SingleInstance.h"
#include "platform/widgets/WindowActivation.h"

#include <QMessageBox>
#include <QtTest>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::Activation;
using platform::SingleInstance;
using testsupport::DataFolder;
using testsupport::lines;
using testsupport::RunningProgram;
using Claim = SingleInstance::Claim;
using Request = SingleInstance::Request;

// Registering Activation as a metatype lets the data functions put it in a column with
// QTest::addColumn and lets the tests read it back with QFETCH.
Q_DECLARE_METATYPE(Activation)

namespace {

// The program started on a small library, its window in the given state.
bool startIn(RunningProgram& run, const QString& windowState) {
    run.write("Ana\r\n", lines({"A", "B", "-.-"}));
    if (!run.start())
        return false;
    // A window is minimised only after it has been shown once, so the hand-over has a real
    // minimised window to restore; any state other than "minimised" or "shown", such as "hidden",
    // leaves the window never shown.
    if (windowState == QLatin1String("minimised")) {
        run.window->show();
        run.window->showMinimized();
    } else if (windowState == QLatin1String("shown")) {
        run.window->show();
    }
    return true;
}

// A first program that answers every request at once with the same answer.
SingleInstance::OnRequest answering(Activation answer, QByteArrayList* tokens = nullptr) {
    // The lambda copies the answer and the pointer. A null tokens pointer means the tokens are not
    // recorded, and the reply is given at once, inside the request callback.
    return [answer, tokens](Request request) {
        if (tokens)
            tokens->append(request.token);
        request.reply(answer);
    };
}

// Serves as the request handler of a second start that must not become the holder. If a second
// start did become the holder and got asked, QFAIL records the failure and returns from this
// function.
void mustNotBeAsked(Request) {
    QFAIL("the second start must not be asked");
}

// A folder mounted again elsewhere (a bind mount), undone with the object.
struct BindMount {
    // The folder is mounted onto the temporary directory place. ok is true only when mount
    // returned 0, which usually needs root, so callers skip the test when it is false.
    explicit BindMount(const QString& folder) {
        ok = ::mount(QFile::encodeName(folder).constData(),
                     QFile::encodeName(place.path()).constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    // Unmounts only what this object mounted. MNT_DETACH detaches lazily, so the unmount goes
    // through even while the mount is in use. The destructor body runs before the members are
    // destroyed, so place is removed only after it is no longer a mount point.
    ~BindMount() {
        if (ok)
            ::umount2(QFile::encodeName(place.path()).constData(), MNT_DETACH);
    }
    QTemporaryDir place;
    bool ok = false;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void secondStartInTheSameFolderHandsOver_data();
    void secondStartInTheSameFolderHandsOver();
    void theSameFolderThroughABindMountIsTheSameFolder();
    void theAnswerIsWhatTheFirstProgramSaid_data();
    void theAnswerIsWhatTheFirstProgramSaid();
    void theTokenArrivesAsItWasGiven_data();
    void theTokenArrivesAsItWasGiven();
    void aRequestDroppedUnansweredIsUnanswered();
    void anOpenMessageBoxIsWhatComesForward();
    void aWindowTheFocusIsNotGivenToSaysItAskedForAttention();
    void launchTokenPrefersWayland_data();
    void launchTokenPrefersWayland();
    void startsInOtherFoldersRunBeside();
    void aFolderLeftByItsProgramIsFree();
    void aHolderThatDoesNotAnswerIsNotWaitedForever();
};

// A row with "hidden" expects NotShown, because start-up has not shown the window yet; every other
// row expects Raised.
void SingleInstanceTest::secondStartInTheSameFolderHandsOver_data() {
    QTest::addColumn<QString>("windowState");
    QTest::addColumn<bool>("throughLink"); // the second start names the folder by a symbolic link
    QTest::addColumn<Activation>("answer");
    QTest::newRow("minimised window, same path") << "minimised" << false << Activation::Raised;
    QTest::newRow("minimised window, through a link") << "minimised" << true << Activation::Raised;
    QTest::newRow("window on show") << "shown" << false << Activation::Raised;
    QTest::newRow("window not shown yet (start-up)") << "hidden" << false << Activation::NotShown;
}

void SingleInstanceTest::secondStartInTheSameFolderHandsOver() {
    QFETCH(QString, windowState);
    QFETCH(bool, throughLink);
    QFETCH(Activation, answer);
    RunningProgram run;
    QVERIFY(startIn(run, windowState));
    const QStringList filesBefore = run.folder.entries();

    QByteArrayList tokens;
    SingleInstance first;
    // The first start claims with no token of its own. Its handler records each token it receives
    // and passes request.reply to platform::activate, so the second start's answer is whatever the
    // activation reports.
    QCOMPARE(first.claim(run.folder.path(), {},
                         [&](Request request) {
                             tokens.append(request.token);
                             platform::activate(run.window.get(), request.token, request.reply);
                         }),
             Claim::First);

    QTemporaryDir elsewhere;
    QString secondPath = run.folder.path();
    // The link is made in a separate temporary directory, so the second path differs from the
    // first as text but resolves to the same folder; the claim has to treat the two as one folder.
    if (throughLink) {
        secondPath = elsewhere.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(run.folder.path(), secondPath));
    }
    SingleInstance second;
    // The second start is handed over: its own handler never runs, its launch token reaches the
    // first exactly once, and answer() returns what the first replied.
    QCOMPARE(second.claim(secondPath, "launch-token", mustNotBeAsked), Claim::Handed);
    QCOMPARE(tokens, QByteArrayList{"launch-token"});
    QCOMPARE(second.answer(), answer);
    // Activation brings a shown window out of minimisation, but it does not show a window that
    // start-up has not shown yet.
    QCOMPARE(run.window->isVisible(), windowState != QLatin1String("hidden"));
    QVERIFY(!run.window->isMinimized());
    if (answer == Activation::Raised)
        QCOMPARE(QApplication::activeWindow(), run.window.get());
    // A claim made through the data folder leaves no file in it.
    QCOMPARE(run.folder.entries(), filesBefore); // nothing written into the folder
}

void SingleInstanceTest::theSameFolderThroughABindMountIsTheSameFolder() {
    DataFolder folder;
    BindMount mounted(folder.path());
    if (!mounted.ok)
        QSKIP("a bind mount needs root (and a system that allows it)");
    // The mount point and the folder have different canonical paths, so resolving links cannot
    // tell that they are the same; the claim must still find them the same folder.
    QVERIFY(QFileInfo(mounted.place.path()).canonicalFilePath() !=
            QFileInfo(folder.path()).canonicalFilePath());
    SingleInstance first;
    QCOMPARE(first.claim(folder.path(), {}, answering(Activation::Raised)), Claim::First);
    SingleInstance second;
    QCOMPARE(second.claim(mounted.place.path(), {}, mustNotBeAsked), Claim::Handed);
}

void SingleInstanceTest::theAnswerIsWhatTheFirstProgramSaid_data() {
    QTest::addColumn<Activation>("answer");
    QTest::addColumn<int>("afterMs"); // how long the first takes to know it
    QTest::newRow("raised, at once") << Activation::Raised << 0;
    QTest::newRow("asked for attention, at once") << Activation::AskedForAttention << 0;
    QTest::newRow("not shown, at once") << Activation::NotShown << 0;
    QTest::newRow("asked for attention, after a while") << Activation::AskedForAttention << 300;
}

void SingleInstanceTest::theAnswerIsWhatTheFirstProgramSaid() {
    QFETCH(Activation, answer);
    QFETCH(int, afterMs);
    DataFolder folder;
    SingleInstance first;
    QCOMPARE(first.claim(folder.path(), {},
                         [&](Request request) {
                             // Both instances run on this one thread, so the second claim has to
                             // keep events flowing while it waits. Otherwise neither this timer
                             // nor the first's reply would ever run.
                             QTimer::singleShot(afterMs,
                                                [answer, reply = request.reply] { reply(answer); });
                         }),
             Claim::First);
    SingleInstance second;
    QCOMPARE(second.claim(folder.path(), {}, mustNotBeAsked), Claim::Handed);
    QCOMPARE(second.answer(), answer);
}

void SingleInstanceTest::theTokenArrivesAsItWasGiven_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("received");
    QTest::newRow("none") << QByteArray() << QByteArray();
    QTest::newRow("xdg-activation") << QByteArray("1f2e3d4c5b6a79880f1e2d3c4b5a6978")
                                    << QByteArray("1f2e3d4c5b6a79880f1e2d3c4b5a6978");
    QTest::newRow("startup notification id") << QByteArray("host-1234-pc-frasalinda-0_TIME8421")
                                             << QByteArray("host-1234-pc-frasalinda-0_TIME8421");
    // A line break ends the token, so "abc\ndef" arrives as "abc".
    QTest::newRow("a line break ends it") << QByteArray("abc\ndef") << QByteArray("abc");
    // A 3000-byte token has to be gathered over several reads before it reaches the handler whole.
    QTest::newRow("longer than any token (read in pieces)")
        << QByteArray(3000, 'x') << QByteArray(3000, 'x');
}

void SingleInstanceTest::theTokenArrivesAsItWasGiven() {
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, received);
    DataFolder folder;
    QByteArrayList tokens;
    SingleInstance first;
    QCOMPARE(first.claim(folder.path(), {}, answering(Activation::Raised, &tokens)), Claim::First);
    SingleInstance second;
    QCOMPARE(second.claim(folder.path(), given, mustNotBeAsked), Claim::Handed);
    QCOMPARE(tokens, QByteArrayList{received});
}

void SingleInstanceTest::aRequestDroppedUnansweredIsUnanswered() {
    DataFolder folder;
    int requests = 0;
    SingleInstance first;
    // The handler drops the Request without replying. Destroying an unanswered Request must close
    // the connection and not leave the second start waiting.
    QCOMPARE(first.claim(folder.path(), {}, [&](Request) { ++requests; }), Claim::First);
    SingleInstance second;
    QElapsedTimer waited;
    waited.start();
    // The timeout is 3000 ms. The elapsed-time check below shows that the second start learned of
    // the unanswered request from the closed connection and not from the timeout.
    QCOMPARE(second.claim(folder.path(), {}, mustNotBeAsked, 3000), Claim::Unanswered);
    QCOMPARE(requests, 1);
    QVERIFY2(waited.elapsed() < 3000, "the dropped request closes the connection at once");
}

void SingleInstanceTest::anOpenMessageBoxIsWhatComesForward() {
    RunningProgram run;
    QVERIFY(startIn(run, QStringLiteral("shown")));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Control de errores de Ve-LoRu"),
                    QStringLiteral("No  se encontró un archivo propio del programa."),
                    QMessageBox::Ok, run.window.get());
    // An application-modal box blocks its parent. When the box is open, activating the window has
    // to bring the box forward, and the answer is still Raised.
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &box; }));
    run.window->activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == run.window.get(); }));

    std::optional<Activation> said;
    platform::activate(run.window.get(), {}, [&](Activation what) { said = what; });
    QVERIFY(QTest::qWaitFor([&] { return said.has_value(); }));
    QCOMPARE(*said, Activation::Raised);
    QCOMPARE(QApplication::activeWindow(), &box);
}

void SingleInstanceTest::aWindowTheFocusIsNotGivenToSaysItAskedForAttention() {
    // The window system refuses the focus to such a window, as a desktop may
    // refuse it to any: the answer must not claim the window came forward.
    RunningProgram run;
    QVERIFY(startIn(run, QStringLiteral("hidden")));
    // The flag is set before the first show, so the window system never gives this window the
    // focus.
    run.window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    run.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
    // This window takes the focus first, so the activation below competes with a window that
    // already has it.
    QWidget other; // another program's window, with the focus
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }));

    std::optional<Activation> said;
    platform::activate(run.window.get(), "launch-token", [&](Activation what) { said = what; });
    QVERIFY(QTest::qWaitFor([&] { return said.has_value(); }, 5000));
    QCOMPARE(*said, Activation::AskedForAttention);
    QCOMPARE(QApplication::activeWindow(), &other);
}

void SingleInstanceTest::launchTokenPrefersWayland_data() {
    QTest::addColumn<QByteArray>("xdgActivation");
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("Wayland's") << QByteArray("wl") << QByteArray() << QByteArray("wl");
    QTest::newRow("X11's") << QByteArray() << QByteArray("x_TIME1") << QByteArray("x_TIME1");
    QTest::newRow("both: Wayland's")
        << QByteArray("wl") << QByteArray("x_TIME1") << QByteArray("wl");
}

void SingleInstanceTest::launchTokenPrefersWayland() {
    QFETCH(QByteArray, xdgActivation);
    QFETCH(QByteArray, startupId);
    QFETCH(QByteArray, token);
    // An empty value unsets the variable, so nothing set outside the test or by an earlier row can
    // leak into the row.
    const auto set = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("XDG_ACTIVATION_TOKEN", xdgActivation);
    set("DESKTOP_STARTUP_ID", startupId);
    // When both variables are set, Wayland's XDG_ACTIVATION_TOKEN wins over DESKTOP_STARTUP_ID.
    QCOMPARE(platform::launchToken(), token);
    // Both variables are cleared again so that later tests see neither of them.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
}

void SingleInstanceTest::startsInOtherFoldersRunBeside() {
    DataFolder one;
    DataFolder two;
    SingleInstance first;
    SingleInstance second;
    QCOMPARE(first.claim(one.path(), {}, answering(Activation::Raised)), Claim::First);
    QCOMPARE(second.claim(two.path(), {}, answering(Activation::Raised)), Claim::First);
    SingleInstance third;
    // A third start in folder two is handed to the second instance and never to the first, which
    // shows that the claim goes by folder.
    QCOMPARE(third.claim(two.path(), {}, mustNotBeAsked, 2000), Claim::Handed);
}

void SingleInstanceTest::aFolderLeftByItsProgramIsFree() {
    DataFolder folder;
    auto first = std::make_unique<SingleInstance>();
    QCOMPARE(first->claim(folder.path(), {}, answering(Activation::Raised)), Claim::First);
    // Destroying the holder releases its claim, so the next start gets First at once and does not
    // wait for an answer.
    first.reset();
    SingleInstance next;
    QCOMPARE(next.claim(folder.path(), {}, answering(Activation::Raised)), Claim::First);
}

void SingleInstanceTest::aHolderThatDoesNotAnswerIsNotWaitedForever() {
    // A program that holds the name but never answers (stopped, or hung).
    DataFolder folder;
    // nameFor gives the name a claim on this folder listens under. The test binds that name itself
    // to play a holder that never answers.
    const QByteArray name = SingleInstance::nameFor(folder.path());
    QVERIFY(!name.isEmpty());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address keeps sun_path[0] at zero, which puts the name in Linux's abstract
    // namespace; the name's bytes follow that zero byte.
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    // The length covers the family field, the leading zero and the name bytes exactly, with no
    // terminator, because the kernel matches abstract names by their length.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    // With a backlog of 4, a connect succeeds because the kernel queues it, but nothing ever
    // accepts it or answers.
    QCOMPARE(::listen(fd, 4), 0);

    SingleInstance second;
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(second.claim(folder.path(), "token", mustNotBeAsked, 300), Claim::Unanswered);
    // The claim gives up only after the whole 300 ms timeout, so it neither waits forever nor
    // gives up early.
    QVERIFY(waited.elapsed() >= 300);
    ::close(fd);
}

// QTEST_MAIN builds a QApplication, which the window and message box tests need.
QTEST_MAIN(SingleInstanceTest)
#include "tst_instance.moc"
