// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "about/Acerca.h"
#include "app/Fr1.h"
#include "platform/widgets/WidgetText.h"
#include "quotes/CycleStore.h"
#include "signature/Conf.h"

#include <QtTest>

using testsupport::aboutWindowsShown;
using testsupport::cp1252;
using testsupport::DataFolder;
using testsupport::lines;
using testsupport::ProgramEnded;
using testsupport::quoteOf;
using testsupport::Recorder;
using testsupport::RunningProgram;
using testsupport::ScriptedRandom;
using testsupport::StateHome;

namespace {

// The contents most tests write to sign.vlr: a single CRLF-ended line, which the
// configuration-window rows show is copied into the signature block as it stands.
const QByteArray Style = "Ana\r\n";

// The windows on the screen when the error box opens: the main window, the
// configuration window and the about window.
struct UnderTheBox {
    Fr1& window;
    Conf& conf;
    // A QPointer rather than a plain pointer, so a row can tell an about window that was deleted
    // (the pointer reads null) from one that is still open.
    QPointer<Acerca> about;
};
// What a row does under the box.
using PressUnderTheBox = void (*)(UnderTheBox&);

} // namespace

// Registers the function-pointer type so that addColumn and QFETCH can carry each row's action as
// a data column.
Q_DECLARE_METATYPE(PressUnderTheBox)

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void windowAsDesigned();
    void controlsAsDesigned_data();
    void controlsAsDesigned();
    void tabOrderAndFocus();
    void startUpShowsQuoteAndWritesSignatureBeforeShowing_data();
    void startUpShowsQuoteAndWritesSignatureBeforeShowing();
    void startUpFailures_data();
    void startUpFailures();
    void missingStyleStopsBeforeTheLibrary();
    void configurationWindowMadeOnFirstUse_data();
    void configurationWindowMadeOnFirstUse();
    void siguienteStepsFromLineOneWhateverStartUpShowed();
    void siguienteRewritesSignatureEvenWhenBoxUnchanged();
    void siguienteWithLibraryGoneReports53();
    void unknownModeShowsInternalProblemAndGoesOn();
    void shrunkLibraryFallsBackToAStep();
    void restartsGoOnWithTheCycle_data();
    void restartsGoOnWithTheCycle();
    void enterClicksTheFocusedButton_data();
    void enterClicksTheFocusedButton();
    void endingTheProgram_data();
    void endingTheProgram();
    void nothingRunsUnderAnErrorBox_data();
    void nothingRunsUnderAnErrorBox();
};

// Built directly, without a start-up, so this checks only what the constructor sets up.
void MainWindowTest::windowAsDesigned() {
    Fr1 window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Frasalinda"));
    // The geometry's size equals both the minimum and the maximum size, which fixes the window at
    // 369 by 147; the flags below check that no maximize button is offered.
    QCOMPARE(window.geometry(), QRect(44, 102, 369, 147));
    QCOMPARE(window.minimumSize(), QSize(369, 147));
    QCOMPARE(window.maximumSize(), QSize(369, 147));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!window.windowIcon().isNull());
    // The timer repeats every 60000 ms but is stopped in a bare window; the start-up test checks
    // that start-up is what starts it.
    QVERIFY(window.reloj1->isSingleShot() == false);
    QCOMPARE(window.reloj1->interval(), 60000);
    QVERIFY(!window.reloj1->isActive());
}

void MainWindowTest::controlsAsDesigned_data() {
    // The rows come from the shared table of designed controls for the form named Fr1, one row per
    // control.
    testsupport::addControlRows(QStringLiteral("Fr1"));
}

void MainWindowTest::controlsAsDesigned() {
    QFETCH(testsupport::DesignedControl, designed);
    Fr1 window;
    // checkControl compares the properties every control shares; only Picture1 and Text1 get the
    // extra checks below.
    if (!testsupport::checkControl(window, designed))
        return; // the check has recorded the difference
    const QString& name = designed.name;
    if (name == QLatin1String("Picture1"))
        QCOMPARE(window.Picture1->pixmap().size(), QSize(353, 39));
    if (name == QLatin1String("Text1")) {
        // The quote box is read-only but selectable with the mouse, wraps at the widget's width,
        // has no scroll bars, draws black text and is empty before any start-up.
        QVERIFY(window.Text1->isReadOnly());
        QVERIFY(window.Text1->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(window.Text1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(window.Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(window.Text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(window.Text1->palette().color(QPalette::Text), QColor(Qt::black));
        QVERIFY(window.Text1->toPlainText().isEmpty());
    }
}

void MainWindowTest::tabOrderAndFocus() {
    RunningProgram run;
    run.write(Style, lines({"A", "B", "-.-"}));
    // Start-up with the default draws must succeed before the window is shown and the focus is
    // read.
    QVERIFY(run.start());
    Fr1& window = *run.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // After a real start-up and activation, the focus sits on Siguiente (bt1), so Enter and Tab
    // begin there.
    QCOMPARE(QApplication::focusWidget(), window.bt1);

    // The Tab chain runs from bt1 through the four buttons, then the picture, then the quote box.
    QCOMPARE(testsupport::tabOrder(window.bt1),
             (QList<QWidget*>{window.bt1, window.bt2, window.bt3, window.bt4, window.Picture1,
                              window.Text1}));
}

void MainWindowTest::startUpShowsQuoteAndWritesSignatureBeforeShowing_data() {
    // Each row gives the code page to run under, the bytes of sign.vlr and biblio.vlr, and the
    // exact bytes expected in firma.txt.
    QTest::addColumn<platform::CodePage::Kind>("codePage");
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("firma");
    const auto utf8 = platform::CodePage::Kind::Utf8;
    // A rule of 48 dashes and CRLF goes above and below the quote in firma.txt.
    const QByteArray separator = QByteArray(48, '-') + "\r\n";
    // Under UTF-8, firma.txt comes out in UTF-8 in every UTF-8 row, whatever encoding the input
    // files used: the style lines, a blank line, the rule, the quote, the rule, then the closing
    // line.
    const QByteArray utf8Firma = "Jos\xC3\xA9\r\n\r\n" + separator + "B\xC3\xA9\r\n" + separator +
                                 "Frasalinda \xC2\xA9 Ve-LoRu - una cita distinta cada d\xC3\xAD"
                                 "a\r\n";
    QTest::newRow("Windows-1252 files")
        << utf8 << cp1252("José\r\n") << cp1252("Año\r\nBé\r\n-.-\r\n") << utf8Firma;
    QTest::newRow("UTF-8 files") << utf8 << QByteArray("Jos\xC3\xA9\r\n")
                                 << QByteArray("A\xC3\xB1o\r\nB\xC3\xA9\r\n-.-\r\n") << utf8Firma;
    // A leading byte-order mark in either file must not end up in the style text or in the quote.
    QTest::newRow("UTF-8 files with byte-order marks")
        << utf8 << QByteArray("\xEF\xBB\xBFJos\xC3\xA9\r\n")
        << QByteArray("\xEF\xBB\xBF"
                      "A\xC3\xB1o\r\nB\xC3\xA9\r\n-.-\r\n")
        << utf8Firma;
    // Each line is decoded on its own, so the Windows-1252 byte in "Jos\xE9" still reads as José
    // while the UTF-8 lines read as UTF-8; this library also has no -.- line.
    QTest::newRow("a Windows-1252 line pasted into a UTF-8 file")
        << utf8 << QByteArray("Jos\xE9\r\n") << QByteArray("A\xC3\xB1o\r\nB\xE9\r\n") << utf8Firma;
    // With Windows-1252 only, the same signature is written in Windows-1252 bytes, the © and í of
    // the closing line included.
    QTest::newRow("Windows-1252 only")
        << platform::CodePage::Kind::Windows1252 << cp1252("José\r\n")
        << cp1252("Año\r\nBé\r\n-.-\r\n")
        << cp1252("José\r\n\r\n") + separator + cp1252("Bé\r\n") + separator +
               cp1252("Frasalinda © Ve-LoRu - una cita distinta cada día") + "\r\n";
}

void MainWindowTest::startUpShowsQuoteAndWritesSignatureBeforeShowing() {
    QFETCH(platform::CodePage::Kind, codePage);
    QFETCH(QByteArray, style);
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, firma);
    testsupport::CodePageScope scope(codePage);
    RunningProgram run;
    run.write(style, library);
    // The scripted draw 0.9 over the two counted quotes selects the second one, Bé.
    QVERIFY(run.start({0.9f}));
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    const Recorder& recorder = run.recorder;
    // The signature is already written and the quote already shown while the window is still
    // hidden.
    QVERIFY(!window.isVisible());
    QCOMPARE(window.Text1->toPlainText(), QString::fromUtf8("Bé"));
    QCOMPARE(window.cita_real, QString::fromUtf8("Bé"));
    // Two lines are counted in every row, including the row without a -.- line, so the -.- line is
    // not counted.
    QCOMPARE(window.lineas.value(), 2);
    QCOMPARE(window.interval.value(), 1);
    // Start-up leaves the one-minute timer running and the interval set to 1.
    QVERIFY(window.reloj1->isActive());
    QCOMPARE(window.direc, QDir::toNativeSeparators(folder.path()));
    QCOMPARE(folder.read("firma.txt"), firma);
    // A normal start-up opens no message box.
    QVERIFY(recorder.boxes.isEmpty());
}

void MainWindowTest::startUpFailures_data() {
    QTest::addColumn<bool>("libraryExists");
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing library")
        << false << QByteArray() << QStringLiteral("No se ha encontrado el archivo.");
    QTest::newRow("empty library")
        << true << QByteArray()
        << QStringLiteral("Error en el archivo, se ha sobrepasado el final.");
    // 32768 lines, one more than the 32767 the row names, are enough for the numbered error 6.
    QTest::newRow("more than 32767 lines")
        << true << QByteArray("q\r\n").repeated(32768)
        << QStringLiteral("Por favor comunique a Ve-LoRu que ha ocurrido el error numero: 6");
}

void MainWindowTest::startUpFailures() {
    QFETCH(bool, libraryExists);
    QFETCH(QByteArray, library);
    QFETCH(QString, message);
    RunningProgram run;
    const DataFolder& folder = run.folder;
    // sign.vlr is present in every row, so the failure always comes from the library.
    folder.write("sign.vlr", Style);
    if (libraryExists)
        folder.write("biblio.vlr", library);
    // A failed start-up returns false and leaves no shown window and no firma.txt.
    QVERIFY(!run.start());
    const Fr1& window = *run.window;
    const Recorder& recorder = run.recorder;
    // Each failure reports exactly one box titled with the error-control title and ends the
    // program with code 1.
    QCOMPARE(recorder.endings, QList<int>{1});
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].title, QStringLiteral("Control de errores de Ve-LoRu"));
    QCOMPARE(recorder.boxes[0].text, message);
    QVERIFY(!window.isVisible());
    QVERIFY(!folder.exists("firma.txt"));
}

// The library is an empty file, which on its own would produce the past-the-end message, so a lone
// not-found box shows that start-up stopped at the missing sign.vlr.
void MainWindowTest::missingStyleStopsBeforeTheLibrary() {
    RunningProgram run;
    const DataFolder& folder = run.folder;
    folder.write("biblio.vlr", QByteArray()); // would be error 62 if it were read
    QVERIFY(!run.start());
    const Fr1& window = *run.window;
    const Recorder& recorder = run.recorder;
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("No se ha encontrado el archivo."));
    QCOMPARE(recorder.endings, QList<int>{1});
    QVERIFY(!window.isVisible());
    QVERIFY(!folder.exists("firma.txt"));
}

void MainWindowTest::configurationWindowMadeOnFirstUse_data() {
    QTest::addColumn<QByteArray>("style");
    // Each row pairs the bytes of sign.vlr with the signature block they produce in firma.txt.
    QTest::addColumn<QByteArray>("block"); // the signature block firma.txt holds

    QTest::newRow("one line") << Style << Style;
    // An empty sign.vlr gives an empty block and no error box.
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // A U+2028 line separator inside a line and a missing final line end still give three separate
    // CRLF-ended lines a, b and c.
    QTest::newRow("line separator, no final line end") << QByteArray("a\xE2\x80\xA8"
                                                                     "b\r\nc")
                                                       << QByteArray("a\r\nb\r\nc\r\n");
}

// Start-up reads sign.vlr and builds no configuration window; the window made
// later holds what one made at start-up would hold, the text read then
// included, whatever the file holds now.
void MainWindowTest::configurationWindowMadeOnFirstUse() {
    QFETCH(QByteArray, style);
    QFETCH(QByteArray, block);
    // The fixture and firma.txt are UTF-8 bytes on every system, Windows' ANSI code page aside.
    testsupport::CodePageScope utf8(platform::CodePage::Kind::Utf8);
    RunningProgram run;
    run.write(style, lines({"A"}));
    // Two zero draws, and OwnTicks so that the test fires the timer itself through run.tick().
    QVERIFY(run.start({0.0f, 0.0f}, RunningProgram::OwnTicks));
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    QVERIFY(!window.findChild<Conf*>());
    QCOMPARE(folder.read("firma.txt"), testsupport::firma(block, "A"));

    // Changing sign.vlr after start-up and letting the timer fire still writes the block read at
    // start-up, and still builds no configuration window.
    folder.write("sign.vlr", "changed since\r\n");
    run.tick();
    QCOMPARE(folder.read("firma.txt"), testsupport::firma(block, "A"));
    QVERIFY(!window.findChild<Conf*>());

    // conf() creates the configuration window on its first call, as a hidden child of the main
    // window.
    Conf& made = window.conf();
    // sign.vlr is restored before atStartUp loads it, so atStartUp holds what a window made at
    // start-up would have read.
    folder.write("sign.vlr", style);
    Conf atStartUp(window, nullptr);
    atStartUp.load();
    QVERIFY(made.isHidden());
    QCOMPARE(made.parentWidget(), &window);
    QCOMPARE(platform::boxText(*made.estilo), platform::boxText(*atStartUp.estilo));
    QCOMPARE(made.cambio, atStartUp.cambio);
    QCOMPARE(made.direc2, atStartUp.direc2);
    // The interval reads 1 on both the label and the slider, and Aceptar stays disabled because
    // nothing has been changed.
    QCOMPARE(made.intervalo->text(), QStringLiteral("1"));
    QCOMPARE(made.Barra1->value(), 1);
    QVERIFY(!made.Aceptar->isEnabled());
    QCOMPARE(window.interval.value(), 1);
    QVERIFY(run.recorder.boxes.isEmpty());
}

void MainWindowTest::siguienteStepsFromLineOneWhateverStartUpShowed() {
    RunningProgram run;
    run.write(Style, lines({"A", "B", "C", "-.-"}));
    // With three quotes counted, the draw 0.5 selects the second one.
    QVERIFY(run.start({0.5f})); // start-up shows B
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("B"));
    QStringList shown;
    for (int press = 0; press < 5; ++press) {
        // Each press of Siguiente must also write the quote it shows into firma.txt.
        window.bt1->click();
        QCOMPARE(quoteOf(folder.read("firma.txt")), window.Text1->toPlainText().toUtf8());
        shown << window.Text1->toPlainText();
    }
    // The steps begin at line one, not after the B that start-up showed, and wrap round after C.
    QCOMPARE(shown, (QStringList{"A", "B", "C", "A", "B"}));
}

void MainWindowTest::siguienteRewritesSignatureEvenWhenBoxUnchanged() {
    RunningProgram run;
    // The -.- line is skipped, so A is the only quote and each step lands on it again.
    run.write(Style, lines({"-.-", "A"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    const Recorder& recorder = run.recorder;
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("A"));
    // With firma.txt deleted, a press that leaves the box showing A must still create the file
    // again.
    QFile::remove(folder.file("firma.txt"));
    window.bt1->click();
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("A"));
    QCOMPARE(quoteOf(folder.read("firma.txt")), QByteArray("A"));
    QVERIFY(recorder.boxes.isEmpty());
}

void MainWindowTest::siguienteWithLibraryGoneReports53() {
    RunningProgram run;
    run.write(Style, lines({"A", "B"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    const Recorder& recorder = run.recorder;
    const QByteArray before = folder.read("firma.txt");
    // With the library gone, the click ends the program: the recorder raises ProgramEnded rather
    // than letting the test process exit.
    QFile::remove(folder.file("biblio.vlr"));
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, window.bt1->click());
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("No se ha encontrado el archivo."));
    // The not-found box comes with ending code 1, as at start-up.
    QCOMPARE(recorder.endings, QList<int>{1});
    QCOMPARE(folder.read("firma.txt"), before); // firmar never ran
}

void MainWindowTest::unknownModeShowsInternalProblemAndGoesOn() {
    RunningProgram run;
    run.write(Style, lines({"A", "B"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const Recorder& recorder = run.recorder;
    // The quote box is overwritten first, so that the check below sees it put back from cita_real.
    platform::setBoxText(*window.Text1, QStringLiteral("typed over"));
    window.Extrae_cita(3); // neither ModoCita::Siguiente nor ModoCita::Aleatoria
    // A mode that is neither of the two produces one warning box with only an OK button, and the
    // program goes on.
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].title, QStringLiteral("Frasalinda"));
    QCOMPARE(recorder.boxes[0].text,
             QString::fromUtf8("Problema interno número 001\npor favor contacta con Ve_LoRu"));
    QCOMPARE(recorder.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(recorder.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(recorder.endings.isEmpty());
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("A")); // cita_real shown again
}

void MainWindowTest::shrunkLibraryFallsBackToAStep() {
    RunningProgram run;
    run.write(Style, lines({"A", "B", "C", "D"}));
    // The draw 0.0 selects A at start-up; the draw 0.9 is kept for the random pick below.
    QVERIFY(run.start({0.0f, 0.9f}));
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    const Recorder& recorder = run.recorder;
    // The library shrinks to two lines while four are still counted.
    folder.write("biblio.vlr", lines({"X", "Y"}));
    window.Extrae_cita(ModoCita::Aleatoria); // picks 4 of the 4 counted
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("X"));
    window.Extrae_cita(ModoCita::Siguiente);
    // A following step goes on from there to Y.
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("Y"));
    QVERIFY(recorder.boxes.isEmpty());
}

void MainWindowTest::restartsGoOnWithTheCycle_data() {
    // What stands where the state file goes before the runs, and whether the
    // runs can keep the cycle there.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("kept");
    // In both the nothing and damaged rows, the runs can write a usable state file.
    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("a damaged file") << QStringLiteral("damaged") << true;
    QTest::newRow("a folder") << QStringLiteral("folder") << false;
    QTest::newRow("a file in place of the state folder") << QStringLiteral("blocked") << false;
}

void MainWindowTest::restartsGoOnWithTheCycle() {
    QFETCH(QString, before);
    QFETCH(bool, kept);
    // state is kept for the whole test, across all four runs below.
    StateHome state;
    RunningProgram run;
    run.write(Style, lines({"A", "B", "-.-", "C"}));
    // The location of the cycle state file for this data folder.
    const QString path = quotes::CycleStore(run.folder.path()).path();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (before == QStringLiteral("damaged"))
        testsupport::writeBytes(path, QByteArray("FRLCYCLE\1\0\0\0", 12) + QByteArray(60, 'x'));
    else if (before == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (before == QStringLiteral("blocked"))
        QVERIFY(QDir().rmdir(QFileInfo(path).path()));
    if (before == QStringLiteral("blocked"))
        testsupport::writeBytes(QFileInfo(path).path(), "x");

    // Four runs of the program, the first three showing the first quote they
    // may show, the last the last one: the cycle goes on across them (and the
    // new one does not begin with C), or each run starts one afresh.
    const QList<float> draws{0.0f, 0.0f, 0.0f, 0.99f};
    // When the cycle is kept, draw 0.0 gives A, then B, then C, and the fourth run starts a new
    // cycle that leaves out the C just shown, so 0.99 gives its last quote, B; when it is not
    // kept, each run starts afresh, so 0.0 gives A three times and 0.99 gives C.
    const QStringList expected =
        kept ? QStringList{"A", "B", "C", "B"} : QStringList{"A", "A", "A", "C"};
    for (int i = 0; i < draws.size(); ++i) {
        const QString& quote = expected[i];
        QVERIFY(run.start({draws[i]}));
        QCOMPARE(run.window->Text1->toPlainText(), quote);
        QCOMPARE(quoteOf(run.folder.read("firma.txt")), quote.toUtf8());
        // Destroying the window ends this run before the next one starts.
        run.window.reset();
    }
    // Keeping it or not, never a message, and nothing of it in the data folder.
    QVERIFY(run.recorder.boxes.isEmpty());
    QVERIFY(run.recorder.endings.isEmpty());
    // The cycle's state never lands in the data folder, which keeps only the program's three
    // files.
    QCOMPARE(run.folder.entries(), (QStringList{"biblio.vlr", "firma.txt", "sign.vlr"}));
    // A regular file stands at the state path exactly in the rows that keep the cycle.
    QCOMPARE(QFileInfo(path).isFile(), kept);
}

void MainWindowTest::enterClicksTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // Keypad Enter arrives with KeypadModifier, as a real keypad key does.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void MainWindowTest::enterClicksTheFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    RunningProgram run;
    run.write(Style, lines({"A", "B", "-.-"}));
    // Start-up with the draw 0.9 shows B, so the A expected after the key shows that Siguiente
    // ran.
    QVERIFY(run.start({0.9f}));
    Fr1& window = *run.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), window.bt1);
    QTest::keyClick(window.bt1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("A"));
    QCOMPARE(quoteOf(run.folder.read("firma.txt")), QByteArray("A"));
    // With Salir focused the same key ends the program.
    window.bt4->setFocus();
    // ends returns true when its body ends the program; the recorder then holds exit code 0.
    QVERIFY(RunningProgram::ends(
        [&] { QTest::keyClick(window.bt4, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); }));
    QCOMPARE(run.recorder.endings, QList<int>{0});
}

void MainWindowTest::endingTheProgram_data() {
    QTest::addColumn<QString>("how");
    // Rows for the exit button, the Escape key on the window and on the quote box, and a close
    // request.
    QTest::newRow("Salir") << "Salir";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Esc with the quote box focused") << "EscInText";
    QTest::newRow("close request") << "close";
}

void MainWindowTest::endingTheProgram() {
    QFETCH(QString, how);
    RunningProgram run;
    run.write(Style, lines({"A"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    const Recorder& recorder = run.recorder;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // An unsaved edit in the configuration window, to check that ending the program does not write
    // it out.
    window.conf().estilo->setPlainText(QStringLiteral("unsaved edit"));
    const QByteArray style = folder.read("sign.vlr");
    // Whichever way ends the program by raising ProgramEnded, the exception is caught here so the
    // same checks below run for every row.
    try {
        if (how == QLatin1String("Salir")) {
            window.bt4->click();
        } else if (how == QLatin1String("Esc")) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else if (how == QLatin1String("EscInText")) {
            window.Text1->setFocus();
            QTest::keyClick(window.Text1, Qt::Key_Escape);
        } else {
            window.close();
        }
    } catch (const ProgramEnded&) {
    }
    // Every row ends the program with code 0 and without a box.
    QCOMPARE(recorder.endings, QList<int>{0});
    QVERIFY(recorder.boxes.isEmpty());
    QCOMPARE(folder.read("sign.vlr"), style); // nothing is saved at the end
}

void MainWindowTest::nothingRunsUnderAnErrorBox_data() {
    // Each row is an action taken while the error box is open; on return it has checked that the
    // action did nothing.
    QTest::addColumn<PressUnderTheBox>("press");
    // Configuración's Aceptar clicked before the box, so disabled until a change.
    QTest::addColumn<bool>("saved");
    // Siguiente pressed under the box must neither step the quote nor write firma.txt.
    QTest::newRow("Siguiente") << PressUnderTheBox([](UnderTheBox& s) { s.window.bt1->click(); })
                               << false;
    QTest::newRow("Configuración") << PressUnderTheBox([](UnderTheBox& s) {
        // The configuration window is hidden first, so it would show again if the click did
        // anything.
        s.conf.hide();
        s.window.bt2->click();
        QVERIFY(!s.conf.isVisible());
    }) << false;
    QTest::newRow("Acerca de...") << PressUnderTheBox([](UnderTheBox& s) {
        // The about window is closed first, so any about window counted afterwards would come from
        // the click.
        s.about->close();
        s.window.bt3->click();
        QCOMPARE(aboutWindowsShown(), 0);
    }) << false;
    QTest::newRow("Salir") << PressUnderTheBox([](UnderTheBox& s) { s.window.bt4->click(); })
                           << false;
    QTest::newRow("Esc") << PressUnderTheBox([](UnderTheBox& s) {
        // Alone on the screen, so that the key reaches the main window.
        s.conf.hide();
        s.about->close();
        s.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        QTest::keyClick(&s.window, Qt::Key_Escape);
    }) << false;
    QTest::newRow("close request") << PressUnderTheBox([](UnderTheBox& s) {
        // close() returns false because the close request is refused, and the window stays
        // visible.
        QVERIFY(!s.window.close());
        QVERIFY(s.window.isVisible());
    }) << false;
    QTest::newRow("Conf Aceptar") << PressUnderTheBox([](UnderTheBox& s) {
        // In this row Aceptar is enabled by the earlier slider move, and it stays enabled with the
        // window open.
        s.conf.Aceptar->click();
        QVERIFY(s.conf.isVisible());
        QVERIFY(s.conf.Aceptar->isEnabled());
    }) << false;
    QTest::newRow("Conf Cancelar") << PressUnderTheBox([](UnderTheBox& s) {
        s.conf.Cancelar->click();
        QVERIFY(s.conf.isVisible());
    }) << false;
    QTest::newRow("Conf slider") << PressUnderTheBox([](UnderTheBox& s) {
        // After the save, the slider stands at 2, so a step that ran would show 3; the label stays
        // 2 and Aceptar stays disabled.
        s.conf.Barra1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(s.conf.intervalo->text(), QStringLiteral("2"));
        QVERIFY(!s.conf.Aceptar->isEnabled());
    }) << true;
    QTest::newRow("Conf text change") << PressUnderTheBox([](UnderTheBox& s) {
        // Typing into the style box under the error box must not enable Aceptar.
        s.conf.estilo->insertPlainText(QStringLiteral("x"));
        QVERIFY(!s.conf.Aceptar->isEnabled());
    }) << true;
    QTest::newRow("Acerca Aceptar") << PressUnderTheBox([](UnderTheBox& s) {
        // The about window's button must not close it; the QPointer shows it still exists and is
        // still visible.
        s.about->Command1->click();
        QVERIFY(s.about && s.about->isVisible());
    }) << false;
}

// A screen reader's press reaches the windows under the modal box.
void MainWindowTest::nothingRunsUnderAnErrorBox() {
    QFETCH(PressUnderTheBox, press);
    QFETCH(bool, saved);
    RunningProgram run;
    run.write(Style, lines({"A", "B"}));
    // The window is shown at start-up, and the test fires the timer itself.
    QVERIFY(run.start({0.0f}, RunningProgram::Shown | RunningProgram::OwnTicks));
    Fr1& window = *run.window;
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The other windows as the user left them: Aceptar enabled by a slider
    // move, or saved and so disabled until a change enables it again.
    window.bt2->click();
    Conf& conf = window.conf();
    // The configuration window is opened through its button, as a user would open it.
    QVERIFY(QTest::qWaitForWindowExposed(&conf));
    conf.Barra1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(conf.intervalo->text(), QStringLiteral("2"));
    if (saved) {
        conf.Aceptar->click();
        window.bt2->click();
        QVERIFY(!conf.Aceptar->isEnabled());
    }
    // The about window is opened over the main window, so all three windows stand under the error
    // box.
    UnderTheBox screen{window, conf, &Acerca::open(&window)};
    QVERIFY(QTest::qWaitForWindowExposed(screen.about.data()));

    // The row's action runs inside the recorder's check, while the error box is open.
    run.checkNothingRunsUnderAnErrorBox([&] { press(screen); });
    // When the check has already failed, the box list may be empty, so the lines below are
    // skipped.
    if (QTest::currentTestFailed())
        return;
    // The box that was open was the not-found message.
    QCOMPARE(run.recorder.boxes[0].text, QStringLiteral("No se ha encontrado el archivo."));
    // sign.vlr is still absent, so no Aceptar press taken under the box saved anything.
    QVERIFY(!run.folder.exists("sign.vlr"));
}

// QTEST_MAIN creates the full application object that the widgets need.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
