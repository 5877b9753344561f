// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "about/Acerca.h"
#include "errors/Guarded.h"
#include "signature/Conf.h"

#include <QtTest>

namespace testsupport {

// Drives the program's main window for tests: write puts the style and library files in the data
// folder, start builds Fr1 and runs its start-up, and the other members deliver timer ticks, set
// the interval through Configuración and list leftover temporary files. An ending of the program
// arrives as a ProgramEnded exception, which ends turns into true; any other exception passes
// through. checkNothingRunsUnderAnErrorBox uses the recorder's whileBoxOpen hook to act while an
// error box is open.
void RunningProgram::write(const QByteArray& style, const QByteArray& library) const {
    folder.write(QStringLiteral("sign.vlr"), style);
    folder.write(QStringLiteral("biblio.vlr"), library);
}

bool RunningProgram::start(QList<float> draws, StartOptions options) {
    random.draws = std::move(draws);
    window = std::make_unique<Fr1>();
    // A ProgramEnded escaping the guarded load means start-up ended the program, so started is
    // false.
    const bool started = !ends([&] { errors::guarded([&] { window->load(); }); });
    // OwnTicks stops the timer even when start-up failed; with Shown, start then waits for the
    // window to be exposed.
    if (options & OwnTicks)
        window->reloj1->stop();
    if (!started || !(options & Shown))
        return started;
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

void RunningProgram::tick() {
    if (!QMetaObject::invokeMethod(window->reloj1, "timeout"))
        QTest::qFail("the timer's tick could not be delivered", __FILE__, __LINE__);
}

void RunningProgram::setInterval(int minutes) {
    window->bt2->click();
    window->conf().Barra1->setValue(minutes);
    window->conf().Aceptar->click();
}

QStringList RunningProgram::leftovers() const {
    QStringList names = folder.entries();
    // Keeps only the hidden temporary names that begin with .firma.txt. or .sign.vlr.
    names.removeIf([](const QString& name) {
        return !name.startsWith(QLatin1String(".firma.txt.")) &&
               !name.startsWith(QLatin1String(".sign.vlr."));
    });
    return names;
}

bool RunningProgram::ends(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ProgramEnded&) {
        return true;
    }
    return false;
}

void RunningProgram::checkNothingRunsUnderAnErrorBox(const std::function<void()>& press) {
    const QByteArray library = folder.read(QStringLiteral("biblio.vlr"));
    QFile::remove(folder.file(QStringLiteral("biblio.vlr")));
    bool pressed = false;
    recorder.whileBoxOpen = [&] {
        if (pressed)
            return; // a second box: counted below
        pressed = true;
        folder.write(QStringLiteral("biblio.vlr"), library);
        QVERIFY(QFile::remove(folder.file(QStringLiteral("sign.vlr"))));
        folder.write(QStringLiteral("firma.txt"), "marker\r\n");
        // The snapshot is taken after this setup, so any file that press writes shows up as a
        // difference.
        const auto before = FolderSnapshot::of(folder.path());
        QVERIFY(!ends(press));
        QCOMPARE(FolderSnapshot::of(folder.path()), before);
    };
    // The recorder outlives this call; what it would run does not.
    const auto uninstall = qScopeGuard([this] { recorder.whileBoxOpen = nullptr; });
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, window->bt1->click());
    QVERIFY(pressed);
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.endings, QList<int>{1});
    QCOMPARE(folder.read(QStringLiteral("firma.txt")), QByteArray("marker\r\n"));
}

int aboutWindowsShown() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.begin(), windows.end(), [](const QWidget* w) {
        return qobject_cast<const Acerca*>(w) && w->isVisible();
    }));
}

} // namespace testsupport
