// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "app/Fr1.h"
#include "platform/CodePage.h"
#include "platform/widgets/WidgetText.h"
#include "signature/Conf.h"
#include "signature/SignatureFile.h"
#include "signature/StyleStore.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::CodePage;
using testsupport::CodePageScope;
using testsupport::cp1252;
using testsupport::DataFolder;
using testsupport::firma;
using testsupport::lines;
using testsupport::Recorder;
using testsupport::RunningProgram;
using testsupport::type;

namespace {

const QByteArray Separator = QByteArray(48, '-') + "\r\n";
// Both credit lines carry the same text and differ only in how © and í are encoded: UTF-8 here,
// Windows-1252 in the next constant.
const QByteArray Credit = QByteArray("Frasalinda © Ve-LoRu - una cita distinta cada día\r\n");
const QByteArray Windows1252Credit =
    cp1252("Frasalinda © Ve-LoRu - una cita distinta cada día") + "\r\n";
// The style file as made on Windows: Windows-1252 bytes, CRLF line ends and a final line end;
// several tests load it and expect the same text in the box.
const QByteArray ThreeLineStyle = cp1252("Lucía Pérez\r\nCalle Mayor 1\r\nÁvila\r\n");

// Every byte value but CR and LF, as one line.
QByteArray allBytesButLineEnds() {
    QByteArray bytes;
    // 0xFF is included, so the line holds 254 bytes: all 256 values except CR and LF.
    for (int b = 0; b <= 0xFF; ++b)
        if (b != '\r' && b != '\n')
            bytes += char(b);
    return bytes;
}

// Shorthand for RunningProgram::ends: true when the handler ended the program by throwing
// ProgramEnded.
bool ends(const std::function<void()>& handler) {
    return RunningProgram::ends(handler);
}

} // namespace

// Each slot is a QtTest case; a slot ending in _data supplies the rows that the slot of the same
// name runs once per row.
class SignatureTest : public QObject {
    Q_OBJECT

private slots:
    void signatureFileBytes_data();
    void signatureFileBytes();
    void styleLoad_data();
    void styleLoad();
    void styleSavesBackWithoutGrowing_data();
    void styleSavesBackWithoutGrowing();
    void shiftEnterIsALineBreak_data();
    void shiftEnterIsALineBreak();
    void styleOverLimitIsError6();

    void confWindowAsDesigned();
    void confControlsAsDesigned_data();
    void confControlsAsDesigned();
    void programFillingNeverEnablesAceptar();
    void typingEnablesAceptar();
    void sliderMoveShowsIntervalAndEnablesAceptar();
    void aceptarAppliesSavesWritesAndHides();
    void aceptarWithTextAloneAppliesTheSliderPosition();
    void cancelarAndEscOnlyHide_data();
    void cancelarAndEscOnlyHide();
    void uncommittedEditReachesSignatureUntilReopened();
    void configuracionReloadsTheStyle();
    void closedConfIsRecreatedByNextUse();
    void styleDeletedThenConfiguracionReports53();

    void failedWritesLeaveFilesWhole_data();
    void failedWritesLeaveFilesWhole();
    void fullDiskLeavesFilesWhole();
    void symlinkedSignatureStaysALink();
};

// Expected firma.txt layout: the style followed by CRLF whether or not it already ends with one,
// the separator, the quote and CRLF, the separator again, then the credit; a style ending in CRLF
// therefore leaves an empty line before the first separator.
void SignatureTest::signatureFileBytes_data() {
    QTest::addColumn<CodePage::Kind>("codePage");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("quote");
    QTest::addColumn<QByteArray>("expected");
    const auto utf8 = CodePage::Kind::Utf8;
    const auto windows1252 = CodePage::Kind::Windows1252;
    QTest::newRow("three-line style as loaded")
        << utf8 << QString::fromUtf8("Lucía\r\nCalle 1\r\nÁvila\r\n") << QStringLiteral("Q")
        << QByteArray("Luc\xC3\xAD"
                      "a\r\nCalle 1\r\n\xC3\x81vila\r\n\r\n") +
               Separator + "Q\r\n" + Separator + Credit;
    // An empty style still gets its CRLF, so the file starts with an empty line.
    QTest::newRow("empty box") << utf8 << QString() << QStringLiteral("Quote")
                               << "\r\n" + Separator + "Quote\r\n" + Separator + Credit;
    QTest::newRow("accepted without final break")
        << utf8 << QStringLiteral("Ana\r\nLuis") << QStringLiteral("Q")
        << "Ana\r\nLuis\r\n" + Separator + "Q\r\n" + Separator + Credit;
    QTest::newRow("quote with accents")
        << utf8 << QStringLiteral("A\r\n") << QString::fromUtf8("Año de nieves. ¿Sí? ©")
        << "A\r\n\r\n" + Separator +
               QByteArray("A\xC3\xB1o de nieves. \xC2\xBFS\xC3\xAD? \xC2\xA9\r\n") + Separator +
               Credit;
    // Characters outside Latin-1, including one beyond the BMP, come out as their multi-byte UTF-8
    // sequences.
    QTest::newRow("any character at all")
        << utf8 << QString::fromUtf8("Zoë 中") << QString::fromUtf8("“€” 😀")
        << "Zo\xC3\xAB \xE4\xB8\xAD\r\n" + Separator +
               "\xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D \xF0\x9F\x98\x80\r\n" + Separator + Credit;
    QTest::newRow("Windows-1252: three-line style as loaded")
        << windows1252 << QString::fromUtf8("Lucía\r\nCalle 1\r\nÁvila\r\n") << QStringLiteral("Q")
        << cp1252("Lucía\r\nCalle 1\r\nÁvila\r\n\r\n") + Separator + "Q\r\n" + Separator +
               Windows1252Credit;
    QTest::newRow("Windows-1252: quote with accents")
        << windows1252 << QStringLiteral("A\r\n")
        << QString::fromUtf8("Año de nieves, año de bienes. ¿Sí? ©")
        << "A\r\n\r\n" + Separator + cp1252("Año de nieves, año de bienes. ¿Sí? ©") + "\r\n" +
               Separator + Windows1252Credit;
    // In Windows-1252, ë has a one-byte form, but 中 has none and is written as a question mark.
    QTest::newRow("Windows-1252: character the code page lacks")
        << windows1252 << QString::fromUtf8("Zoë 中") << QStringLiteral("Q")
        << "Zo\xEB ?\r\n" + Separator + "Q\r\n" + Separator + Windows1252Credit;
}

void SignatureTest::signatureFileBytes() {
    QFETCH(CodePage::Kind, codePage);
    QFETCH(QString, style);
    QFETCH(QString, quote);
    QFETCH(QByteArray, expected);
    CodePageScope scope(codePage);
    DataFolder folder;
    signature::writeSignature(folder.path("firma.txt"), style, quote);
    const QByteArray written = folder.read("firma.txt");
    // Worked count for the size check below: 2 for the CRLF after the style, 2 after the quote, 50
    // for each separator and 51 for the credit give 155; QString::size counts UTF-16 units, and
    // these rows use one unit per character.
    QCOMPARE(written, expected);
    // One byte a character in Windows-1252: the signature, the quote and 155.
    if (codePage == CodePage::Kind::Windows1252)
        QCOMPARE(written.size(), style.size() + quote.size() + 155);
}

// loadStyle turns every line end (CRLF, LF or a lone CR) into CRLF and ends the last line; only an
// empty file gives empty text.
void SignatureTest::styleLoad_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("three lines") << ThreeLineStyle
                                 << QString::fromUtf8("Lucía Pérez\r\nCalle Mayor 1\r\nÁvila\r\n");
    QTest::newRow("last line without end")
        << QByteArray("Ana\r\nLuis") << QStringLiteral("Ana\r\nLuis\r\n");
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringLiteral("\r\n");
    QTest::newRow("LF and CR line ends")
        << QByteArray("a\nb\rc") << QStringLiteral("a\r\nb\r\nc\r\n");
}

void SignatureTest::styleLoad() {
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    DataFolder folder;
    folder.write("sign.vlr", file);
    QCOMPARE(signature::loadStyle(folder.path("sign.vlr")), text);
}

// saved is what sign.vlr must hold after each Aceptar under the row's code page: UTF-8 mode
// rewrites every file as UTF-8, while Windows-1252 mode keeps the bytes as they were.
void SignatureTest::styleSavesBackWithoutGrowing_data() {
    QTest::addColumn<CodePage::Kind>("codePage");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    const auto utf8 = CodePage::Kind::Utf8;
    const auto windows1252 = CodePage::Kind::Windows1252;
    const QByteArray utf8ThreeLines =
        QString::fromUtf8("Lucía Pérez\r\nCalle Mayor 1\r\nÁvila\r\n").toUtf8();
    QTest::newRow("UTF-8 three lines") << utf8 << utf8ThreeLines << utf8ThreeLines;
    // Made on Windows: it becomes UTF-8 at its first save.
    QTest::newRow("Windows-1252 file becomes UTF-8") << utf8 << ThreeLineStyle << utf8ThreeLines;
    // Lines are judged one by one: the valid UTF-8 line is kept and the other is read as
    // Windows-1252, so only the Á is re-encoded.
    QTest::newRow("mixed lines become UTF-8") << utf8
                                              << QByteArray("Luc\xC3\xAD"
                                                            "a\r\n\xC1vila\r\n")
                                              << QByteArray("Luc\xC3\xAD"
                                                            "a\r\n\xC3\x81vila\r\n");
    QTest::newRow("last line without end")
        << utf8 << QByteArray("Ana\r\nLuis") << QByteArray("Ana\r\nLuis\r\n");
    // An empty file loads as empty text but is saved as one empty line, which then loads and saves
    // back as itself.
    QTest::newRow("empty file") << utf8 << QByteArray() << QByteArray("\r\n");
    QTest::newRow("trailing empty line kept")
        << utf8 << QByteArray("Ana\r\n\r\n") << QByteArray("Ana\r\n\r\n");
    QTest::newRow("Windows-1252 mode: three lines")
        << windows1252 << ThreeLineStyle << ThreeLineStyle;
    // Windows-1252 mode must carry every byte value except CR and LF through a load and a save
    // unchanged.
    QTest::newRow("Windows-1252 mode: every byte") << windows1252 << allBytesButLineEnds() + "\r\n"
                                                   << allBytesButLineEnds() + "\r\n";
}

void SignatureTest::styleSavesBackWithoutGrowing() {
    QFETCH(CodePage::Kind, codePage);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    CodePageScope scope(codePage);
    RunningProgram run;
    run.write(file, lines({"A"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    // Load, accept, load again, accept again: the file settles after the first save.
    for (int round = 0; round < 3; ++round) {
        // bt2 opens Configuración and reloads the box from sign.vlr; a reload never enables
        // Aceptar, so the test enables it to force a save each round.
        window.bt2->click();
        window.conf().Aceptar->setEnabled(true);
        window.conf().Aceptar->click();
        QCOMPARE(folder.read("sign.vlr"), saved);
    }
    // The same round trip through the library calls alone, without the window, must also leave the
    // loaded text and the file bytes unchanged.
    const QString loaded = signature::loadStyle(folder.path("sign.vlr"));
    signature::saveStyle(folder.path("sign.vlr"), loaded);
    QCOMPARE(signature::loadStyle(folder.path("sign.vlr")), loaded);
    QCOMPARE(folder.read("sign.vlr"), saved);
}

// Shift+Enter types a line separator: a line break like Enter, in both files.
void SignatureTest::shiftEnterIsALineBreak_data() {
    QTest::addColumn<CodePage::Kind>("codePage");
    QTest::newRow("UTF-8") << CodePage::Kind::Utf8;
    QTest::newRow("Windows-1252") << CodePage::Kind::Windows1252;
}

void SignatureTest::shiftEnterIsALineBreak() {
    QFETCH(CodePage::Kind, codePage);
    CodePageScope scope(codePage);
    RunningProgram run;
    run.write("", lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    Conf& conf = window.conf();
    window.bt2->click();
    QVERIFY(QTest::qWaitForWindowActive(&conf));
    conf.estilo->setFocus();
    QTest::keyClicks(conf.estilo, "x");
    QTest::keyClick(conf.estilo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(conf.estilo, "y");
    // No final CRLF yet: the box holds only what was typed; saving adds the last line end, and the
    // reload below shows it.
    QCOMPARE(platform::boxText(*conf.estilo), QStringLiteral("x\r\ny"));
    // Typing enabled Aceptar, so this click saves sign.vlr and rewrites firma.txt from the box.
    conf.Aceptar->click();
    QCOMPARE(run.folder.read("sign.vlr"), QByteArray("x\r\ny\r\n"));
    QVERIFY(run.folder.read("firma.txt").startsWith("x\r\ny\r\n---"));
    window.bt2->click();
    QCOMPARE(platform::boxText(*conf.estilo), QStringLiteral("x\r\ny\r\n"));
}

void SignatureTest::styleOverLimitIsError6() {
    DataFolder folder;
    folder.write("sign.vlr", QByteArray("x\r\n").repeated(32768));
    // Only a RuntimeError is caught: any other exception fails the test, and a normal return
    // reaches QFAIL.
    try {
        signature::loadStyle(folder.path("sign.vlr"));
        QFAIL("a style of 32768 lines must overflow the line count");
    } catch (const platform::RuntimeError& error) {
        QCOMPARE(error.number(), 6);
    }
}

void SignatureTest::confWindowAsDesigned() {
    RunningProgram run;
    run.write(ThreeLineStyle, lines({"A"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    Conf& conf = window.conf();
    QVERIFY(!conf.isVisible()); // loaded hidden at start-up
    QCOMPARE(conf.windowTitle(), QString::fromUtf8("Configuración"));
    // A fixed geometry and equal minimum and maximum sizes keep the window from being resized; of
    // the title-bar buttons, only the close box is offered.
    QCOMPARE(conf.geometry(), QRect(154, 181, 233, 248));
    QCOMPARE(conf.minimumSize(), conf.maximumSize());
    QVERIFY(!(conf.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(conf.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(conf.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(conf.intervalo->text(), QStringLiteral("1"));
    QCOMPARE(conf.direc2, folder.path());
    QCOMPARE(platform::boxText(*conf.estilo),
             QString::fromUtf8("Lucía Pérez\r\nCalle Mayor 1\r\nÁvila\r\n"));
    // The start-up load fills the box without counting as an edit, so Aceptar starts disabled.
    QVERIFY(!conf.Aceptar->isEnabled());

    window.bt2->click();
    QVERIFY(QTest::qWaitForWindowActive(&conf));
    // When opened through bt2, the window puts focus on Cancelar, and Tab then cycles through the
    // five controls in this order.
    QCOMPARE(QApplication::focusWidget(), conf.Cancelar);
    QCOMPARE(
        testsupport::tabOrder(conf.Cancelar),
        (QList<QWidget*>{conf.Cancelar, conf.Barra1, conf.estilo, conf.Aceptar, conf.intervalo}));
    // Enter in the signature box starts a line: no default button takes it.
    conf.estilo->setFocus();
    // Ctrl+End puts the cursor after the final CRLF, so Return adds an empty line and the text
    // ends in two CRLFs.
    QTest::keyClick(conf.estilo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(conf.estilo, Qt::Key_Return);
    QVERIFY(conf.isVisible());
    QVERIFY(platform::boxText(*conf.estilo).endsWith("\r\n\r\n"));
}

void SignatureTest::confControlsAsDesigned_data() {
    testsupport::addControlRows(QStringLiteral("Conf"));
}

// Builds a Conf on a link that does nothing, so each designed control can be checked without a
// main window; addControlRows supplies one row per control.
void SignatureTest::confControlsAsDesigned() {
    QFETCH(testsupport::DesignedControl, designed);
    struct NoWindow final : signature::MainWindowLink {
        void reconfigurar(const platform::Integer&) override {}
        void firmar() override {}
    } link;
    Conf conf(link, nullptr);
    const QWidget* control = testsupport::checkControl(conf, designed);
    if (!control)
        return; // the check has recorded the difference
    if (control == conf.intervalo) {
        QVERIFY(conf.intervalo->isReadOnly());
        QVERIFY(conf.intervalo->alignment() & Qt::AlignRight);
        // ensurePolished applies the style and any style sheet first, so the colour compared is
        // the one the widget will show.
        conf.ensurePolished();
        QCOMPARE(conf.intervalo->palette().color(QPalette::Base), QColor(192, 192, 192));
    }
    if (control == conf.Barra1) {
        QCOMPARE(conf.Barra1->orientation(), Qt::Horizontal);
        QCOMPARE(conf.Barra1->minimum(), 1);
        // These bounds and steps are what the slider test walks through: Right from 1 gives 2,
        // PageUp then gives 7, End gives 28 and Home gives 1.
        QCOMPARE(conf.Barra1->maximum(), 28);
        QCOMPARE(conf.Barra1->value(), 1);
        QCOMPARE(conf.Barra1->singleStep(), 1);
        QCOMPARE(conf.Barra1->pageStep(), 5);
    }
    if (control == conf.estilo) {
        QVERIFY(!conf.estilo->isReadOnly());
        QCOMPARE(conf.estilo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(conf.estilo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(conf.estilo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    if (control == conf.Aceptar)
        QVERIFY(!conf.Aceptar->isEnabled());
}

void SignatureTest::programFillingNeverEnablesAceptar() {
    RunningProgram run;
    // Empty into the empty box: still one notification.
    run.write(QByteArray(), lines({"A"}));
    QVERIFY(run.start());
    const DataFolder& folder = run.folder;
    Fr1& window = *run.window;
    Conf& conf = window.conf();
    QVERIFY(!conf.Aceptar->isEnabled());
    QCOMPARE(conf.cambio.value(), 0);
    window.bt2->click(); // same text again
    QVERIFY(!conf.Aceptar->isEnabled());
    // A different style on disk makes the reload change the box text, and that change must still
    // not enable Aceptar.
    folder.write("sign.vlr", "Otra\r\n");
    window.bt2->click();
    QVERIFY(!conf.Aceptar->isEnabled());
    QCOMPARE(conf.cambio.value(), 0);
    // The first keystroke after a reload is the user's, and counts.
    type(conf.estilo, "x");
    QVERIFY(conf.Aceptar->isEnabled());
}

void SignatureTest::typingEnablesAceptar() {
    RunningProgram run;
    run.write(ThreeLineStyle, lines({"A"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    window.bt2->click();
    Conf& conf = window.conf();
    QVERIFY(!conf.Aceptar->isEnabled());
    type(conf.estilo, "z");
    QVERIFY(conf.Aceptar->isEnabled());
    conf.Cancelar->click(); // leaves it enabled
    QVERIFY(conf.Aceptar->isEnabled());
    window.bt2->click(); // a reload leaves it as it is
    QVERIFY(conf.Aceptar->isEnabled());
}

void SignatureTest::sliderMoveShowsIntervalAndEnablesAceptar() {
    RunningProgram run;
    run.write(ThreeLineStyle, lines({"A"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    window.bt2->click();
    Conf& conf = window.conf();
    conf.Barra1->setFocus();
    // Each key moves the slider within 1 to 28, shows the new value in intervalo and enables
    // Aceptar.
    QTest::keyClick(conf.Barra1, Qt::Key_Right);
    QCOMPARE(conf.intervalo->text(), QStringLiteral("2"));
    QVERIFY(conf.Aceptar->isEnabled());
    QTest::keyClick(conf.Barra1, Qt::Key_PageUp);
    QCOMPARE(conf.intervalo->text(), QStringLiteral("7"));
    QTest::keyClick(conf.Barra1, Qt::Key_End);
    QCOMPARE(conf.intervalo->text(), QStringLiteral("28"));
    QTest::keyClick(conf.Barra1, Qt::Key_Home);
    QCOMPARE(conf.intervalo->text(), QStringLiteral("1")); // never 0
    // Moving the slider alone applies nothing: the main window's interval stays 1 until Aceptar.
    QCOMPARE(window.interval.value(), 1);
}

void SignatureTest::aceptarAppliesSavesWritesAndHides() {
    RunningProgram run;
    run.write("Ana\r\n", lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    window.bt2->click();
    Conf& conf = window.conf();
    // setValue moves the slider as the program would; together with the typed text, Aceptar then
    // applies both.
    conf.Barra1->setValue(12);
    conf.estilo->setFocus();
    QTest::keyClick(conf.estilo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(conf.estilo, "Luis");
    conf.Aceptar->click();
    QCOMPARE(window.interval.value(), 12);
    // The box held Ana, CRLF, Luis with no final break; sign.vlr gets the CRLF added, and
    // firma.txt is built from the box text.
    QCOMPARE(folder.read("sign.vlr"), QByteArray("Ana\r\nLuis\r\n"));
    QCOMPARE(folder.read("firma.txt"), firma("Ana\r\nLuis", "Q"));
    // After Aceptar the window hides, and Aceptar is disabled again until the next edit.
    QVERIFY(!conf.isVisible());
    QVERIFY(!conf.Aceptar->isEnabled());
}

void SignatureTest::aceptarWithTextAloneAppliesTheSliderPosition() {
    RunningProgram run;
    run.write("Ana\r\n", lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    window.bt2->click();
    Conf& conf = window.conf();
    // Cancelar hides the window without applying anything but does not reset the slider, so
    // reopening shows 9, and a later Aceptar applies it even though only the text changed.
    conf.Barra1->setValue(9);
    conf.Cancelar->click();
    QCOMPARE(window.interval.value(), 1); // not applied by Cancelar
    window.bt2->click();
    QCOMPARE(conf.intervalo->text(), QStringLiteral("9")); // the slider kept its position
    type(conf.estilo, "!");
    conf.Aceptar->click();
    QCOMPARE(window.interval.value(), 9);
}

// escape is false in both the Cancelar row and the Enter row; the test body tells them apart by
// the data tag.
void SignatureTest::cancelarAndEscOnlyHide_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancelar") << false;
    QTest::newRow("Esc in the signature box") << true;
    QTest::newRow("Enter on the focused Cancelar") << false;
}

void SignatureTest::cancelarAndEscOnlyHide() {
    QFETCH(bool, escape);
    RunningProgram run;
    run.write("Ana\r\n", lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    const Recorder& recorder = run.recorder;
    window.show();
    window.bt2->click();
    Conf& conf = window.conf();
    QVERIFY(QTest::qWaitForWindowActive(&conf));
    const QByteArray firmaBefore = folder.read("firma.txt");
    // Typed at the start of the box, so the unsaved text becomes XAna followed by CRLF.
    type(conf.estilo, "X");
    if (escape) {
        QTest::keyClick(conf.estilo, Qt::Key_Escape);
    } else if (QByteArray(QTest::currentDataTag()).startsWith("Enter")) {
        conf.Cancelar->setFocus();
        QTest::keyClick(conf.Cancelar, Qt::Key_Return);
    } else {
        conf.Cancelar->click();
    }
    QVERIFY(!conf.isVisible());
    QVERIFY(window.isVisible()); // Esc in Conf is not the main window's Esc
    // No ending is recorded and neither file is written: hiding Conf only hides it.
    QCOMPARE(recorder.endings, QList<int>{});
    QCOMPARE(folder.read("sign.vlr"), QByteArray("Ana\r\n"));
    QCOMPARE(folder.read("firma.txt"), firmaBefore);
    // The box keeps the unsaved edit after hiding; only a reload discards it.
    QCOMPARE(platform::boxText(*conf.estilo), QStringLiteral("XAna\r\n"));
}

void SignatureTest::uncommittedEditReachesSignatureUntilReopened() {
    RunningProgram run;
    run.write("Ana\r\n", lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    window.bt2->click();
    type(window.conf().estilo, "X");
    window.conf().Cancelar->click();
    // firmar builds firma.txt from the box's current text, so the cancelled edit still reaches the
    // signature.
    window.firmar();
    QCOMPARE(folder.read("firma.txt"), firma("XAna\r\n", "Q"));
    // Reopening reloads sign.vlr into the box and drops the edit, so the next signature uses the
    // saved style again.
    window.bt2->click();
    window.firmar();
    QCOMPARE(folder.read("firma.txt"), firma("Ana\r\n", "Q"));
    QCOMPARE(folder.read("sign.vlr"), QByteArray("Ana\r\n"));
}

void SignatureTest::configuracionReloadsTheStyle() {
    RunningProgram run;
    run.write("Ana\r\n", lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    window.bt2->click();
    Conf* first = &window.conf();
    type(first->estilo, "X");
    // sign.vlr changes on disk while the box holds an unsaved X; the reload replaces both, and the
    // interval stays 1 because nothing was accepted.
    folder.write("sign.vlr", "Eva\r\n");
    window.bt2->click(); // already open: stays open, box reloaded
    QCOMPARE(&window.conf(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(platform::boxText(*first->estilo), QStringLiteral("Eva\r\n"));
    QCOMPARE(window.interval.value(), 1);
}

void SignatureTest::closedConfIsRecreatedByNextUse() {
    RunningProgram run;
    run.write("Ana\r\n", lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    window.bt2->click();
    // A QPointer becomes null once the Conf is deleted, which is how the test sees that closing it
    // destroyed it.
    QPointer<Conf> first = &window.conf();
    first->Barra1->setValue(6);
    first->Aceptar->click();
    QCOMPARE(window.interval.value(), 6);
    window.bt2->click();
    type(first->estilo, "unsaved");
    first->Barra1->setValue(20);
    first->close(); // the title bar's close box
    // The deletion is deferred; delivering the posted DeferredDelete events makes it happen now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    folder.write("sign.vlr", "Eva\r\n");
    // The new Conf starts from the designed slider value and a fresh load, so the unsaved text and
    // the slider at 20 are gone, while the accepted interval of 6 stays with the main window.
    window.firmar(); // the next use creates it again, hidden, loaded afresh
    Conf& again = window.conf();
    QVERIFY(!again.isVisible());
    QCOMPARE(again.Barra1->value(), 1);
    QCOMPARE(again.intervalo->text(), QStringLiteral("1"));
    QVERIFY(!again.Aceptar->isEnabled());
    QCOMPARE(platform::boxText(*again.estilo), QStringLiteral("Eva\r\n"));
    QCOMPARE(window.interval.value(), 6);
    QCOMPARE(folder.read("firma.txt"), firma("Eva\r\n", "Q"));
}

void SignatureTest::styleDeletedThenConfiguracionReports53() {
    RunningProgram run;
    run.write("Ana\r\n", lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    const Recorder& recorder = run.recorder;
    // The style file is removed after start-up, so only opening Configuración finds it missing.
    QFile::remove(folder.file("sign.vlr"));
    // ends catches the ProgramEnded that follows the message box; the recorder keeps the box text
    // and the ending status.
    QVERIFY(ends([&] { window.bt2->click(); }));
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("No se ha encontrado el archivo."));
    QCOMPARE(recorder.endings, QList<int>{1});
}

// Each row makes one file read-only, then triggers a write either through Siguiente (bt1) or
// through Aceptar after an edit.
void SignatureTest::failedWritesLeaveFilesWhole_data() {
    QTest::addColumn<QString>("readOnlyFile");
    QTest::addColumn<bool>("byAceptar");
    QTest::addColumn<QByteArray>("styleAfter"); // empty: unchanged
    QTest::newRow("firma.txt read-only, Siguiente") << "firma.txt" << false << QByteArray();
    QTest::newRow("sign.vlr read-only, Aceptar: firma.txt not rewritten")
        << "sign.vlr" << true << QByteArray();
    // Aceptar saves sign.vlr before writing firma.txt, so a failure on firma.txt still leaves the
    // new style; in the row above, a failed style save stops before firma.txt is touched.
    QTest::newRow("firma.txt read-only, Aceptar: the style was saved first")
        << "firma.txt" << true << QByteArray("XAna\r\n");
}

void SignatureTest::failedWritesLeaveFilesWhole() {
    QFETCH(QString, readOnlyFile);
    QFETCH(bool, byAceptar);
    QFETCH(QByteArray, styleAfter);
    RunningProgram run;
    run.write("Ana\r\n", lines({"Q", "R"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const DataFolder& folder = run.folder;
    const Recorder& recorder = run.recorder;
    const QByteArray firmaBefore = folder.read("firma.txt");
    const QByteArray style = folder.read("sign.vlr");
    // Mode 0444 leaves the file readable but without write permission for anyone.
    QVERIFY(::chmod(QFile::encodeName(folder.file(readOnlyFile)).constData(), 0444) == 0);
    // The folder listing is taken now so that the final check can show that no temporary file was
    // left beside the targets.
    const QStringList entries = folder.entries();

    QVERIFY(ends([&] {
        if (byAceptar) {
            window.bt2->click();
            type(window.conf().estilo, "X");
            window.conf().Aceptar->click();
        } else {
            window.bt1->click();
        }
    }));
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].text,
             QStringLiteral("Permiso denegado.\nVerifique que el disco no este protegido contra "
                            "escritura."));
    QCOMPARE(recorder.endings, QList<int>{1});
    QCOMPARE(folder.read("firma.txt"), firmaBefore);
    QCOMPARE(folder.read("sign.vlr"), styleAfter.isEmpty() ? style : styleAfter);
    QCOMPARE(folder.entries(), entries);
}

void SignatureTest::fullDiskLeavesFilesWhole() {
    RunningProgram run;
    QString why;
    const auto disk = testsupport::mountScratch(run.folder.file("disk"), "size=64k", &why);
    // Mounting a small scratch file system may be refused; the test is then skipped with the
    // reason mountScratch gave.
    if (!disk)
        QSKIP(qPrintable(why));
    const QString data = run.folder.file("disk");
    const auto onDisk = [&](const char* name) { return QDir(data).filePath(name); };
    // The working directory is set to the scratch disk so the program started below uses the files
    // written there; the last line sets it back.
    QDir::setCurrent(data);
    testsupport::writeBytes(onDisk("sign.vlr"), "Ana\r\n");
    testsupport::writeBytes(onDisk("biblio.vlr"), lines({"Q"}));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    const Recorder& recorder = run.recorder;
    const QByteArray firmaBefore = testsupport::readBytes(onDisk("firma.txt"));
    const QByteArray style = testsupport::readBytes(onDisk("sign.vlr"));
    // Fill the disk, leaving less room than the new signature needs.
    {
        QFile filler(onDisk("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'f');
        // Writes 1024-byte blocks until a write comes up short or a flush fails, which leaves the
        // disk full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QVERIFY(ends([&] {
        window.bt2->click();
        // 20000 characters need more room than the filled disk has left, so saving the style
        // fails.
        window.conf().estilo->setPlainText(QString(20000, QLatin1Char('s')));
        window.conf().Aceptar->click();
    }));
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("El disco esta lleno."));
    QCOMPARE(testsupport::readBytes(onDisk("firma.txt")), firmaBefore);
    QCOMPARE(testsupport::readBytes(onDisk("sign.vlr")), style);
    // Only these four files remain: the failed save left no temporary file on the disk.
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"biblio.vlr", "filler", "firma.txt", "sign.vlr"}));
    QDir::setCurrent(run.folder.path());
}

void SignatureTest::symlinkedSignatureStaysALink() {
    RunningProgram run;
    const DataFolder& folder = run.folder;
    run.write("Ana\r\n", lines({"Q"}));
    QDir().mkpath(folder.file("mail"));
    // firma.txt is made a link to a file that does not exist yet; start-up writes the signature
    // through the link and so creates mail/firma-real.txt.
    QVERIFY(QFile::link(folder.file("mail/firma-real.txt"), folder.file("firma.txt")));
    QVERIFY(run.start());
    Fr1& window = *run.window;
    QVERIFY(QFileInfo(folder.file("firma.txt")).isSymLink());
    QCOMPARE(folder.read("mail/firma-real.txt"), firma("Ana\r\n", "Q"));
    // Siguiente rewrites the signature; firma.txt must survive as a link, and no temporary file
    // may appear next to its target.
    window.bt1->click();
    QVERIFY(QFileInfo(folder.file("firma.txt")).isSymLink());
    QCOMPARE(QDir(folder.file("mail")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"firma-real.txt"});
}

// QTEST_MAIN creates the application object and runs every slot; the moc include provides the
// Q_OBJECT code for a class defined in this .cpp.
QTEST_MAIN(SignatureTest)
#include "tst_signature.moc"
