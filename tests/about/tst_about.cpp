// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "about/Acerca.h"
#include "app/Fr1.h"
#include "art/Artwork.h"
#include "platform/widgets/WidgetText.h"
#include "signature/Conf.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

using testsupport::RunningProgram;
using testsupport::type;

namespace {

// What sobre must hold, as the program reads it: two lines, one CR LF between them.
const QString Notice =
    QString::fromUtf8("Frasalinda 1.0 © Ve-LoRu\r\nPrograma de libre distribución.");

// One quote, so that every random pick and every step shows the same one.
const QString Quote = QString::fromUtf8("Más vale tarde que nunca.");

// firma.txt as the main window writes it from the fixtures below.
const QByteArray Signature = QByteArray("Lucía Pérez\r\n"
                                        "lucia@example.es\r\n"
                                        "\r\n"
                                        "------------------------------------------------\r\n"
                                        "Más vale tarde que nunca.\r\n"
                                        "------------------------------------------------\r\n"
                                        "Frasalinda © Ve-LoRu - una cita distinta cada día\r\n");

// The program started over a small data folder, its main window shown.
bool startShown(RunningProgram& run) {
    // Each line of the signature text has CR LF after it. Loaded back, it keeps that final CR LF,
    // and the line end written after it gives Signature's empty third line.
    run.write(testsupport::cp1252("Lucía Pérez\r\nlucia@example.es\r\n"),
              testsupport::lines({Quote}));
    // One quote, so each pick takes one draw: enough for a timer run at 1 ms.
    return run.start(QList<float>(1000, 0.0f), RunningProgram::Shown);
}

void pressAcercaDe(const RunningProgram& run) {
    // A real mouse click on bt3, so the press goes through the button's own handling as a user's
    // would.
    QTest::mouseClick(run.window->bt3, Qt::LeftButton);
}

// An about window is a top-level widget even with the main window as its parent. A closed window
// still counts here until its deferred deletion has run.
QList<Acerca*> aboutWindows() {
    QList<Acerca*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* about = qobject_cast<Acerca*>(widget))
            found.append(about);
    return found;
}

// A window closed with WA_DeleteOnClose goes on the next pass of the event loop.
void runDeletions() {
    // The tests do not run the event loop between steps, so only this call delivers deleteLater.
    // Without it, aboutWindows would still find windows that are already closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The only about window, or null (with a test failure) when there is not exactly one.
Acerca* theAboutWindow() {
    const QList<Acerca*> windows = aboutWindows();
    // QTest::qFail records the failure but returns. Every caller therefore checks for null, which
    // the message reports, for example as "2 about windows".
    if (windows.size() != 1) {
        QTest::qFail(qPrintable(QStringLiteral("%1 about windows").arg(windows.size())), __FILE__,
                     __LINE__);
        return nullptr;
    }
    return windows.first();
}

// The program started as above, then Acerca de... pressed: its about window,
// or null (with a test failure where it is not the only one).
Acerca* openAbout(RunningProgram& run) {
    // When the start fails, Acerca de... is never pressed and the test's own QVERIFY stops it.
    if (!startShown(run))
        return nullptr;
    pressAcercaDe(run);
    return theAboutWindow();
}

// qWaitForWindowActive can return before the application has moved its
// focus widget into the window; keys sent before then go elsewhere.
bool becomesActive(QWidget* window) {
    // Returns false if the window is not active before qWaitFor's default timeout.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// Keyed by control name, so a failed map comparison shows which control moved.
QMap<QString, QRect> controlGeometries(const Acerca& about) {
    return {{QStringLiteral("Picture1"), about.Picture1->geometry()},
            {QStringLiteral("Text1"), about.Text1->geometry()},
            {QStringLiteral("Command1"), about.Command1->geometry()},
            {QStringLiteral("sobre"), about.sobre->geometry()}};
}

// Notes what sobre holds each time an about window is shown.
class ShowWatcher : public QObject {
public:
    QStringList sobreWhenShown;

protected:
    // Returning false lets every show event reach its window. Installed on the application, the
    // filter sees show events of all objects but records only those of Acerca windows.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* about = qobject_cast<Acerca*>(watched))
                sobreWhenShown.append(platform::boxText(*about->sobre));
        return false;
    }
};

} // namespace

class AboutTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void firstOpeningShowsPictureDescriptionAndNotice();
    void descriptionLinesAreCentredAndUnwrapped();
    void noticeIsPutInOnceTheWindowShows();
    void noticeCarriesTheProjectVersion();
    void windowAsDesigned();
    void controlsAsDesigned_data();
    void controlsAsDesigned();
    void boxesAreLightGreyAndShowAllTheirLines_data();
    void boxesAreLightGreyAndShowAllTheirLines();
    void resizingMovesNoControl_data();
    void resizingMovesNoControl();
    void opensWithFocusOnPictureAndTabsInOrder();
    void openingAgainReplacesWhatWasTyped_data();
    void openingAgainReplacesWhatWasTyped();
    void openingAgainMakesNoSecondWindow();
    void closingDestroysWindow_data();
    void closingDestroysWindow();
    void openingRightAfterClosingMakesNewWindow();
    void keysThatLeaveWindowOpen_data();
    void keysThatLeaveWindowOpen();
    void touchesNoFileAndNoOtherWindow();
    void mainWindowKeepsWorkingWhileOpen();
};

// Runs after every test function and every data row. A window left behind would make the next
// test's aboutWindows() count it.
void AboutTest::cleanup() {
    // Each test's main window takes its about window with it.
    runDeletions();
    QVERIFY(aboutWindows().isEmpty());
}

void AboutTest::firstOpeningShowsPictureDescriptionAndNotice() {
    RunningProgram run;
    QVERIFY(startShown(run));
    QVERIFY(aboutWindows().isEmpty());

    pressAcercaDe(run);

    Acerca* about = theAboutWindow();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    // The picture is compared pixel for pixel with the program's own artwork at its designed 248
    // by 248 size.
    QCOMPARE(about->Picture1->size(), QSize(248, 248));
    QCOMPARE(about->Picture1->pixmap().toImage(), art::aboutPicture().toImage());

    // boxText joins lines with CR LF, so splitting on CR LF gives the description's ten lines.
    const QStringList description = platform::boxText(*about->Text1).split(QStringLiteral("\r\n"));
    QCOMPARE(description.size(), 10);
    for (const QString& line : description)
        QVERIFY2(!line.trimmed().isEmpty(), "the description has an empty line");
    // Locked: what the user types does not get in.
    const QString designed = platform::boxText(*about->Text1);
    // If Text1 took input, the x or the new line would change the text and this comparison would
    // fail.
    type(about->Text1, QStringLiteral("x\n"));
    QCOMPARE(platform::boxText(*about->Text1), designed);

    QCOMPARE(platform::boxText(*about->sobre), Notice);
    // The widget itself holds one plain new line between the two lines; only boxText turns it into
    // CR LF.
    QCOMPARE(about->sobre->toPlainText(),
             QString::fromUtf8("Frasalinda 1.0 © Ve-LoRu\nPrograma de libre distribución."));
    // sobre stays editable, and the later tests type into it.
    QVERIFY(!about->sobre->isReadOnly());
}

void AboutTest::descriptionLinesAreCentredAndUnwrapped() {
    RunningProgram run;
    Acerca* about = openAbout(run);
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // Repainting lays out every block, so each block's layout has its lines when read below.
    about->repaint();

    int lines = 0;
    for (QTextBlock block = about->Text1->document()->begin(); block.isValid();
         block = block.next(), ++lines) {
        const QTextLayout* layout = block.layout();
        QVERIFY(layout);
        QVERIFY2(layout->lineCount() == 1, qPrintable(block.text() + QStringLiteral(" wraps")));
        const QTextLine line = layout->lineAt(0);
        const QRectF ink = line.naturalTextRect();
        const qreal leftGap = ink.left() - line.x();
        const qreal rightGap = line.x() + line.width() - ink.right();
        QVERIFY2(leftGap >= 0 && rightGap >= 0, qPrintable(block.text()));
        // A difference of up to one pixel is allowed for rounding.
        QVERIFY2(qAbs(leftGap - rightGap) <= 1.0,
                 qPrintable(block.text() + QStringLiteral(" is not centred")));
    }
    QCOMPARE(lines, 10);
}

void AboutTest::noticeIsPutInOnceTheWindowShows() {
    RunningProgram run;
    QVERIFY(startShown(run));
    ShowWatcher watcher;
    // Filtering at the application level catches the Show event before any of the window's own
    // handling fills sobre.
    qApp->installEventFilter(&watcher);

    pressAcercaDe(run);
    Acerca* about = theAboutWindow();
    QVERIFY(about);
    type(about->sobre, QStringLiteral("borrador"));
    // Shown already: opening it again shows nothing new.
    pressAcercaDe(run);
    about->Command1->click();
    runDeletions();
    // A new window starts with an empty sobre, whatever the last one held.
    pressAcercaDe(run);

    qApp->removeEventFilter(&watcher);
    // Exactly two shows, each with sobre still empty: the notice goes in only after the window
    // shows, and the press on the open window showed nothing.
    QCOMPARE(watcher.sobreWhenShown, QStringList({QString(), QString()}));
    about = theAboutWindow();
    QVERIFY(about);
    QCOMPARE(platform::boxText(*about->sobre), Notice);
}

// The version is set once, in the build's project(); the notice follows it.
void AboutTest::noticeCarriesTheProjectVersion() {
    RunningProgram run;
    Acerca* about = openAbout(run);
    QVERIFY(about);
    // The version macro is pasted into the literal when the test is compiled, so the notice must
    // begin with "Frasalinda", the version and a space.
    QVERIFY(platform::boxText(*about->sobre)
                .startsWith(QStringLiteral("Frasalinda " FRASALINDA_PROJECT_VERSION " ")));
}

void AboutTest::windowAsDesigned() {
    RunningProgram run;
    Acerca* about = openAbout(run);
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));

    QCOMPARE(about->windowTitle(), QStringLiteral("Acerca de Ve-LoRu"));
    // Exact position and size, parented to the main window but not modal, so the main window keeps
    // taking input.
    QCOMPARE(about->geometry(), QRect(104, 102, 389, 305));
    QCOMPARE(about->parentWidget(), run.window.get());
    QCOMPARE(about->windowModality(), Qt::NonModal);
    QVERIFY(about->testAttribute(Qt::WA_DeleteOnClose));

    // Without the customize hint the platform would add its usual buttons back.
    QCOMPARE(about->windowType(), Qt::Window);
    // Both the widget's flags and its native window's flags are checked, since the platform can
    // hold different ones.
    for (const Qt::WindowFlags flags : {about->windowFlags(), about->windowHandle()->flags()}) {
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    // The icon is compared at two common sizes, 16 and 32 pixels.
    for (const int side : {16, 32})
        QCOMPARE(about->windowIcon().pixmap(side).toImage(),
                 art::programIcon().pixmap(side).toImage());

    // The user can resize it.
    QVERIFY(about->minimumSize() != about->maximumSize());
    about->resize(450, 360);
    QCOMPARE(about->size(), QSize(450, 360));
}

void AboutTest::controlsAsDesigned_data() {
    // One row for each control the designed Acerca form lists.
    testsupport::addControlRows(QStringLiteral("Acerca"));
}

void AboutTest::controlsAsDesigned() {
    QFETCH(testsupport::DesignedControl, designed);

    RunningProgram run;
    Acerca* about = openAbout(run);
    QVERIFY(about);

    // checkControl returns null once it has recorded a difference, so nothing more is checked for
    // that row.
    const QWidget* control = testsupport::checkControl(*about, designed);
    if (!control)
        return; // the check has recorded the difference
    QCOMPARE(control->parentWidget(), about);
    QVERIFY(control->isVisible());
    // TabFocus is tested as a bit, so both tab and strong focus policies pass.
    QVERIFY(control->focusPolicy() & Qt::TabFocus);
}

void AboutTest::boxesAreLightGreyAndShowAllTheirLines_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Text1") << "Text1";
    QTest::newRow("sobre") << "sobre";
}

void AboutTest::boxesAreLightGreyAndShowAllTheirLines() {
    QFETCH(QString, name);

    RunningProgram run;
    Acerca* about = openAbout(run);
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    auto* box = about->findChild<QPlainTextEdit*>(name);
    QVERIFY(box);

    // The lower right corner of the text area holds no text in either box.
    const QImage picture = box->grab().toImage();
    // Two pixels in from the viewport's lower right corner: inside the text area but clear of its
    // edge. Pure light grey there means the background is right and no text reaches it.
    const QPoint corner = box->viewport()->geometry().bottomRight() - QPoint(2, 2);
    QCOMPARE(picture.pixelColor(corner), QColor(192, 192, 192));

    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    // With both scroll bars off, nothing could reveal a cut line. The end cursor's bottom must
    // therefore lie inside the viewport.
    QVERIFY2(box->cursorRect(end).bottom() < box->viewport()->height(), "the last line is cut off");
}

void AboutTest::resizingMovesNoControl_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(640, 480);
    QTest::newRow("smaller") << QSize(200, 150);
    QTest::newRow("wider only") << QSize(500, 305);
    // Smaller than the controls themselves, so they must not shrink or move even when cut off.
    QTest::newRow("tiny") << QSize(40, 30);
}

void AboutTest::resizingMovesNoControl() {
    QFETCH(QSize, size);

    RunningProgram run;
    Acerca* about = openAbout(run);
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    const QMap<QString, QRect> designed = controlGeometries(*about);

    about->resize(size);
    // Lets the resize events arrive before the geometries are read.
    QCoreApplication::processEvents();

    QCOMPARE(about->size(), size);
    QCOMPARE(controlGeometries(*about), designed);
}

void AboutTest::opensWithFocusOnPictureAndTabsInOrder() {
    RunningProgram run;
    Acerca* about = openAbout(run);
    QVERIFY(about);
    // Focus is read only once the window is active, because keys or focus read earlier can belong
    // to the main window.
    QVERIFY(becomesActive(about));
    QCOMPARE(QApplication::focusWidget(), about->Picture1);

    // Tab goes through the four controls and wraps back from sobre to Picture1; the backward list
    // walks the same cycle the other way.
    const QList<QWidget*> forward = {about->Text1, about->Command1, about->sobre, about->Picture1};
    for (QWidget* next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    const QList<QWidget*> backward = {about->sobre, about->Command1, about->Text1, about->Picture1};
    for (QWidget* previous : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), previous);
    }
}

void AboutTest::openingAgainReplacesWhatWasTyped_data() {
    QTest::addColumn<bool>("selectAllFirst");
    QTest::addColumn<QString>("typed");

    QTest::newRow("added to the notice") << false << QString::fromUtf8("¡hola!");
    QTest::newRow("a line more") << false << QString::fromUtf8("\notra línea");
    QTest::newRow("notice typed over") << true << QStringLiteral("mi propio texto");
    // With the box cleared and nothing typed, the empty box differs from the notice.
    QTest::newRow("notice deleted") << true << QString();
}

void AboutTest::openingAgainReplacesWhatWasTyped() {
    QFETCH(bool, selectAllFirst);
    QFETCH(QString, typed);

    RunningProgram run;
    Acerca* about = openAbout(run);
    QVERIFY(about);
    QVERIFY(becomesActive(about));
    about->sobre->setFocus();
    // Ctrl+End puts the cursor after the notice, so typed text is added to it rather than put in
    // front.
    QTest::keyClick(about->sobre, Qt::Key_End, Qt::ControlModifier);
    if (selectAllFirst) {
        QTest::keyClick(about->sobre, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(about->sobre, Qt::Key_Delete);
    }
    type(about->sobre, typed);
    // Makes sure the box really changed; otherwise the later comparison with Notice would prove
    // nothing.
    QVERIFY(platform::boxText(*about->sobre) != Notice);

    pressAcercaDe(run);

    QCOMPARE(aboutWindows(), QList<Acerca*>({about}));
    QVERIFY(about->isVisible());
    QCOMPARE(platform::boxText(*about->sobre), Notice);
}

void AboutTest::openingAgainMakesNoSecondWindow() {
    RunningProgram run;
    const QPointer<Acerca> first = openAbout(run);
    QVERIFY(first);

    // Three presses while the window is open. Any replacement window would show up after the
    // deletions as a second entry or as a null first.
    for (int press = 0; press < 3; ++press)
        pressAcercaDe(run);
    runDeletions();

    QVERIFY(first);
    QCOMPARE(aboutWindows(), QList<Acerca*>({first.data()}));
    QVERIFY(first->isVisible());
}

void AboutTest::closingDestroysWindow_data() {
    QTest::addColumn<QString>("how");

    QTest::newRow("Aceptar clicked") << "click";
    QTest::newRow("Space on Aceptar") << "space";
    QTest::newRow("Return on Aceptar") << "return";
    QTest::newRow("keypad Enter on Aceptar") << "enter";
    QTest::newRow("close box") << "close box";
}

void AboutTest::closingDestroysWindow() {
    QFETCH(QString, how);

    RunningProgram run;
    QPointer<Acerca> about = openAbout(run);
    QVERIFY(about);
    QVERIFY(becomesActive(about));
    // Something typed, so the fresh window below must prove it starts from the notice, not from
    // what was typed.
    type(about->sobre, QStringLiteral("borrador"));
    about->Command1->setFocus();

    if (how == QLatin1String("click"))
        QTest::mouseClick(about->Command1, Qt::LeftButton);
    else if (how == QLatin1String("space"))
        QTest::keyClick(about->Command1, Qt::Key_Space);
    else if (how == QLatin1String("return"))
        QTest::keyClick(about->Command1, Qt::Key_Return);
    else if (how == QLatin1String("enter"))
        QTest::keyClick(about->Command1, Qt::Key_Enter, Qt::KeypadModifier);
    else
        about->windowHandle()->close();
    runDeletions();

    QVERIFY(about.isNull());
    QVERIFY(aboutWindows().isEmpty());
    QVERIFY(run.window->isVisible());
    // The program has not ended: closing the about window closes only that window.
    QVERIFY(run.recorder.endings.isEmpty());

    pressAcercaDe(run);
    Acerca* fresh = theAboutWindow();
    QVERIFY(fresh);
    QVERIFY(fresh->isVisible());
    QCOMPARE(platform::boxText(*fresh->sobre), Notice);
}

void AboutTest::openingRightAfterClosingMakesNewWindow() {
    RunningProgram run;
    QVERIFY(startShown(run));
    // click() runs synchronously, so the window exists as soon as it returns.
    run.window->bt3->click();
    QPointer<Acerca> closed = theAboutWindow();
    QVERIFY(closed);

    // No pass of the event loop in between: the closed window is still there,
    // waiting to be deleted, and must not be the one shown.
    closed->Command1->click();
    // The press comes while the closed window is still a top-level widget waiting for deletion.
    run.window->bt3->click();
    runDeletions();

    // After the deletions, the old window is gone and theAboutWindow finds exactly one window, the
    // new one.
    QVERIFY(closed.isNull());
    Acerca* about = theAboutWindow();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QCOMPARE(platform::boxText(*about->sobre), Notice);
}

void AboutTest::keysThatLeaveWindowOpen_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("noticeKept");

    for (const char* control : {"Picture1", "Text1", "Command1", "sobre"})
        QTest::addRow("Esc on %s", control) << control << int(Qt::Key_Escape) << true;
    for (const char* control : {"Picture1", "Text1"}) {
        QTest::addRow("Return on %s", control) << control << int(Qt::Key_Return) << true;
        QTest::addRow("Enter on %s", control) << control << int(Qt::Key_Enter) << true;
    }
    // In sobre Enter starts a new line.
    QTest::newRow("Return on sobre") << "sobre" << int(Qt::Key_Return) << false;
}

void AboutTest::keysThatLeaveWindowOpen() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, noticeKept);

    RunningProgram run;
    QPointer<Acerca> about = openAbout(run);
    QVERIFY(about);
    QVERIFY(becomesActive(about));
    auto* target = about->findChild<QWidget*>(control);
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    runDeletions();

    QVERIFY(about);
    QVERIFY(about->isVisible());
    QCOMPARE(aboutWindows().size(), 1);
    QCOMPARE(platform::boxText(*about->sobre) == Notice, noticeKept);
    // Esc here is not the main window's Salir.
    QVERIFY(run.recorder.endings.isEmpty());
    QVERIFY(run.window->isVisible());
}

void AboutTest::touchesNoFileAndNoOtherWindow() {
    RunningProgram run;
    QVERIFY(startShown(run));
    // firma.txt is removed first, so any rewrite during the test shows up as a new entry in the
    // folder listing.
    QVERIFY(QFile::remove(run.folder.file(QStringLiteral("firma.txt"))));
    const QStringList files = run.folder.entries();
    const QByteArray library = run.folder.read(QStringLiteral("biblio.vlr"));
    const QByteArray style = run.folder.read(QStringLiteral("sign.vlr"));
    const QString quote = platform::boxText(*run.window->Text1);
    const QString signature = platform::boxText(*run.window->conf().estilo);
    const QString interval = run.window->conf().intervalo->text();
    // The whole state the about window could touch: files, both boxes and the interval of the
    // configuration window, and the main window's interval.
    const auto minutes = run.window->interval;

    pressAcercaDe(run);
    Acerca* about = theAboutWindow();
    QVERIFY(about);
    about->sobre->setFocus();
    type(about->sobre, QStringLiteral("algo\nmás"));
    // A second press while the window is open must not touch anything either.
    pressAcercaDe(run);
    QTest::mouseClick(about->Command1, Qt::LeftButton);
    runDeletions();

    QCOMPARE(run.folder.entries(), files);
    QCOMPARE(run.folder.read(QStringLiteral("biblio.vlr")), library);
    QCOMPARE(run.folder.read(QStringLiteral("sign.vlr")), style);
    QCOMPARE(platform::boxText(*run.window->Text1), quote);
    QCOMPARE(platform::boxText(*run.window->conf().estilo), signature);
    QCOMPARE(run.window->conf().intervalo->text(), interval);
    QCOMPARE(run.window->interval, minutes);
    QVERIFY(!run.window->conf().isVisible());
    // No message box was shown at any point.
    QVERIFY(run.recorder.boxes.isEmpty());
}

void AboutTest::mainWindowKeepsWorkingWhileOpen() {
    RunningProgram run;
    QVERIFY(startShown(run));
    // At start the main window has already written firma.txt from the fixtures, byte for byte.
    QCOMPARE(run.folder.read(QStringLiteral("firma.txt")), Signature);
    pressAcercaDe(run);
    Acerca* about = theAboutWindow();
    QVERIFY(about);
    about->sobre->setFocus();
    type(about->sobre, QStringLiteral("\nnota"));
    const QString typed = platform::boxText(*about->sobre);

    QVERIFY(run.window->reloj1->isActive());
    // 60000 ms is one minute, the designed interval of 1 minute.
    QCOMPARE(run.window->reloj1->interval(), 60000);

    // A minute is too long to wait for; a running timer restarts with the
    // shorter interval, a stopped one would stay stopped.
    QVERIFY(QFile::remove(run.folder.file(QStringLiteral("firma.txt"))));
    run.window->reloj1->setInterval(1);
    // QTRY_VERIFY runs the event loop while it polls, so the timer can fire and write firma.txt
    // again.
    QTRY_VERIFY(run.folder.exists(QStringLiteral("firma.txt")));
    // Stopped before the comparison, so the file is not written again while it is read.
    run.window->reloj1->stop();
    QCOMPARE(run.folder.read(QStringLiteral("firma.txt")), Signature);
    // With a library of one quote, every pick shows Quote.
    QCOMPARE(platform::boxText(*run.window->Text1), Quote);

    // Siguiente works as well.
    QVERIFY(QFile::remove(run.folder.file(QStringLiteral("firma.txt"))));
    // bt1, Siguiente, writes firma.txt at once, with no event loop pass needed.
    QTest::mouseClick(run.window->bt1, Qt::LeftButton);
    QCOMPARE(run.folder.read(QStringLiteral("firma.txt")), Signature);

    QVERIFY(about->isVisible());
    QCOMPARE(aboutWindows().size(), 1);
    // The main window's work leaves the about window, and what was typed in it, untouched.
    QCOMPARE(platform::boxText(*about->sobre), typed);
    QVERIFY(run.recorder.boxes.isEmpty());
}

QTEST_MAIN(AboutTest)
#include "tst_about.moc"
