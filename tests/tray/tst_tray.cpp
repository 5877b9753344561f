// SPDX-License-Identifier: GPL-3.0-or-later
#include "Panels.h"
#include "RunningProgram.h"

#include "about/Acerca.h"
#include "app/Fr1.h"
#include "app/TrayIcon.h"
#include "art/Artwork.h"
#include "signature/Conf.h"

#include <QPainter>
#include <QStyleHints>
#include <QtTest>

#include <memory>

using testsupport::aboutWindowsShown;
using testsupport::lines;
using testsupport::quoteOf;
using testsupport::RunningProgram;

namespace {

const QByteArray Style = "Ana\r\n";

QAction* item(TrayIcon& tray, const QString& caption) {
    for (QAction* action : tray.menu().actions())
        if (action->text() == caption)
            return action;
    QTest::qFail(qPrintable(QStringLiteral("no menu item %1").arg(caption)), __FILE__, __LINE__);
    return nullptr;
}

// What a press can change that the user or another program sees.
struct Outcome {
    QString quote;
    QByteArray firma;
    bool confShown = false;
    QString estilo;
    int aboutShown = 0;
    QList<int> endings;
    int boxes = 0;
    bool operator==(const Outcome&) const = default;
};

char* toString(const Outcome& o) {
    return qstrdup(
        QStringLiteral("quote=%1 firma=%2 conf=%3 estilo=%4 about=%5 endings=%6 boxes=%7")
            .arg(o.quote, QString::fromUtf8(o.firma.toPercentEncoding()))
            .arg(o.confShown)
            .arg(o.estilo)
            .arg(o.aboutShown)
            .arg(o.endings.size() == 1 ? o.endings[0] : -o.endings.size())
            .arg(o.boxes)
            .toUtf8()
            .constData());
}

// The program with its icon, as main() makes it for a desktop with a
// notification area, and the window shown.
struct ProgramWithIcon {
    RunningProgram run;
    std::unique_ptr<TrayIcon> tray;

    bool start(const QByteArray& library, QList<float> draws = {0.0f}) {
        run.write(Style, library);
        if (!run.start(std::move(draws), RunningProgram::Shown | RunningProgram::OwnTicks))
            return false;
        tray = std::make_unique<TrayIcon>(*run.window);
        return true;
    }
    Fr1& window() { return *run.window; }
};

// Long enough after the last activation that the next one is a click of its own.
void pastDoubleClick() {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
}

} // namespace

class TrayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void menuHoldsTheButtonsInTheirOrder();
    void iconIsTheProgramsDrawingInEverySize();
    void iconAnswersAsQtsOwnIcon_data();
    void iconAnswersAsQtsOwnIcon();
    void itemRunsWhatItsButtonRuns_data();
    void itemRunsWhatItsButtonRuns();
    void tooltipFollowsTheQuote();
    void nothingRunsUnderAnErrorBox_data();
    void nothingRunsUnderAnErrorBox();
    void minimisingHidesAndAClickBringsTheWindowBackInPlace();
    void clickPutsAwayTheWindowInFrontAndBringsItBack();
    void bringBackShowsAWindowThatStartedHidden();
    void minimisingFollowsTheArea_data();
    void minimisingFollowsTheArea();
    void windowPutAwayComesBackWhenTheLastAreaGoes_data();
    void windowPutAwayComesBackWhenTheLastAreaGoes();
    void twoActivationsInTheDoubleClickTimeAreOneClick_data();
    void twoActivationsInTheDoubleClickTimeAreOneClick();

private:
    Panels panels_;
};

void TrayTest::initTestCase() {
    // Before any icon looks at the session bus: the desktop's panel, with its
    // host, for every test.
    if (panels_.start())
        panels_.open(1);
}

void TrayTest::cleanup() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<Acerca*>(window))
            delete window;
    if (panels_.available()) {
        // The desktop's one panel again, its host there.
        for (int n = 1; n <= 3; ++n)
            panels_.close(n);
        panels_.open(1);
        QTRY_VERIFY(panels_.holds(1));
    }
}

void TrayTest::menuHoldsTheButtonsInTheirOrder() {
    ProgramWithIcon program;
    QVERIFY(program.start(lines({"A"})));
    Fr1& window = program.window();
    const QList<QAction*> items = program.tray->menu().actions();
    QStringList captions;
    for (const QAction* action : items) {
        captions << action->text();
        QVERIFY(action->isEnabled());
        QVERIFY(action->isVisible());
    }
    QCOMPARE(captions,
             (QStringList{QStringLiteral("&Siguiente"), QString::fromUtf8("&Configuración"),
                          QStringLiteral("&Acerca de..."), QStringLiteral("&Salir")}));
    const QList<QPushButton*> buttons{window.bt1, window.bt2, window.bt3, window.bt4};
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(items[i]->text(), buttons[i]->text());
    QCOMPARE(program.tray->icon().contextMenu(), &program.tray->menu());
}

void TrayTest::iconIsTheProgramsDrawingInEverySize() {
    ProgramWithIcon program;
    QVERIFY(program.start(lines({"A"})));
    const QIcon icon = program.tray->icon().icon();
    QCOMPARE(icon.availableSizes(),
             (QList<QSize>{QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32),
                           QSize(44, 44), QSize(48, 48), QSize(64, 64)}));
    // The small sizes are the window's own icon, pixel for pixel.
    const QIcon windowIcon = program.window().windowIcon();
    for (const int size : {16, 32})
        QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                 windowIcon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
}

void TrayTest::iconAnswersAsQtsOwnIcon_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QIcon::Mode>("mode");
    for (const int size : {8, 16, 20, 22, 23, 24, 30, 32, 40, 44, 48, 56, 64, 96})
        for (const qreal scale : {1.0, 1.5, 2.0})
            QTest::addRow("%d px at %g", size, scale) << size << scale << QIcon::Normal;
    QTest::addRow("disabled, 22 px") << 22 << 1.0 << QIcon::Disabled;
    QTest::addRow("disabled, 40 px at 2") << 40 << 2.0 << QIcon::Disabled;
    QTest::addRow("active, 30 px") << 30 << 1.0 << QIcon::Active;
}

// The icon reads its pictures only when first drawn; every answer is the one
// Qt's own icon of the same pictures gives.
void TrayTest::iconAnswersAsQtsOwnIcon() {
    QFETCH(int, size);
    QFETCH(qreal, scale);
    QFETCH(QIcon::Mode, mode);
    QIcon qts;
    for (const int picture : {16, 22, 24, 32, 44, 48, 64})
        qts.addPixmap(QPixmap(QStringLiteral(":/art/icon-%1.png").arg(picture), "PNG"));
    const QIcon ours = art::trayIcon();
    QVERIFY(!ours.isNull());
    QCOMPARE(ours.availableSizes(mode), qts.availableSizes(mode));
    const QSize asked(size, size);
    QCOMPARE(ours.actualSize(asked, mode), qts.actualSize(asked, mode));
    const QPixmap oursDrawn = ours.pixmap(asked, scale, mode);
    const QPixmap qtsDrawn = qts.pixmap(asked, scale, mode);
    QCOMPARE(oursDrawn.devicePixelRatio(), qtsDrawn.devicePixelRatio());
    QCOMPARE(oursDrawn.toImage().convertToFormat(QImage::Format_ARGB32),
             qtsDrawn.toImage().convertToFormat(QImage::Format_ARGB32));
    // Painted as a tray paints it, in a square of the slot's size.
    const auto painted = [&](const QIcon& icon) {
        QImage canvas(asked * scale, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(QPoint(0, 0), asked), Qt::AlignCenter, mode);
        painter.end();
        return canvas;
    };
    QCOMPARE(painted(ours), painted(qts));
}

void TrayTest::itemRunsWhatItsButtonRuns_data() {
    QTest::addColumn<QString>("caption");
    QTest::newRow("Siguiente") << QStringLiteral("&Siguiente");
    QTest::newRow("Configuración") << QString::fromUtf8("&Configuración");
    QTest::newRow("Acerca de...") << QStringLiteral("&Acerca de...");
    QTest::newRow("Salir") << QStringLiteral("&Salir");
}

// The same program pressed once through its button and once through the menu
// item of the same caption ends up the same; and the press did something.
void TrayTest::itemRunsWhatItsButtonRuns() {
    QFETCH(QString, caption);
    const auto pressed = [&caption](bool throughMenu) {
        ProgramWithIcon program;
        Outcome outcome;
        if (!program.start(lines({"A", "B", "C", "-.-"}), {0.5f})) // B shown
            return outcome;
        Fr1& window = program.window();
        // The signature box as the user left it, and sign.vlr changed since.
        window.conf().estilo->setPlainText(QStringLiteral("unsaved"));
        program.run.folder.write("sign.vlr", "Beatriz\r\n");
        QPushButton* button = nullptr;
        for (QPushButton* candidate : {window.bt1, window.bt2, window.bt3, window.bt4})
            if (candidate->text() == caption)
                button = candidate;
        RunningProgram::ends([&] {
            if (throughMenu)
                item(*program.tray, caption)->trigger();
            else
                button->click();
        });
        outcome.quote = window.Text1->toPlainText();
        outcome.firma = program.run.folder.read("firma.txt");
        outcome.confShown = window.conf().isVisible();
        outcome.estilo = window.conf().estilo->toPlainText();
        outcome.aboutShown = aboutWindowsShown();
        outcome.endings = program.run.recorder.endings;
        outcome.boxes = int(program.run.recorder.boxes.size());
        program.run.window->hide();
        return outcome;
    };
    const Outcome byButton = pressed(false);
    cleanup();
    const Outcome byItem = pressed(true);
    QCOMPARE(byItem, byButton);

    Outcome untouched;
    untouched.quote = QStringLiteral("B");
    untouched.firma = testsupport::firma("Ana\r\n", "B");
    untouched.estilo = QStringLiteral("unsaved");
    QVERIFY2(!(byItem == untouched), "the item did nothing");
    QCOMPARE(byItem.boxes, 0);
    if (caption == QLatin1String("&Siguiente")) {
        QCOMPARE(byItem.quote, QStringLiteral("A"));
        QCOMPARE(quoteOf(byItem.firma), QByteArray("A"));
    } else if (caption == QLatin1String("&Salir")) {
        QCOMPARE(byItem.endings, QList<int>{0});
    } else if (caption.startsWith(QLatin1String("&C"))) {
        QVERIFY(byItem.confShown);
        QCOMPARE(byItem.estilo, QStringLiteral("Beatriz\n"));
    } else {
        QCOMPARE(byItem.aboutShown, 1);
    }
}

void TrayTest::tooltipFollowsTheQuote() {
    // The fixture's bytes are UTF-8 on every system, Windows' ANSI code page aside.
    testsupport::CodePageScope utf8(platform::CodePage::Kind::Utf8);
    ProgramWithIcon program;
    // Line 1 shows on one line in the box, a space for its line separator.
    QVERIFY(program.start("x\xE2\x80\xA8y\r\n" + lines({"B", "C", "-.-"}), {0.5f}));
    Fr1& window = program.window();
    QSystemTrayIcon& icon = program.tray->icon();
    QCOMPARE(icon.toolTip(), QStringLiteral("B"));

    item(*program.tray, QStringLiteral("&Siguiente"))->trigger();
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("x y"));
    QCOMPARE(icon.toolTip(), QStringLiteral("x y"));
    window.bt1->click();
    QCOMPARE(icon.toolTip(), QStringLiteral("B"));

    // Every tick draws (the interval is one minute), here from a library of one quote.
    program.run.folder.write("biblio.vlr", lines({"D"}));
    program.run.random.draws = {0.0f};
    program.run.tick();
    QCOMPARE(window.Text1->toPlainText(), QStringLiteral("D"));
    QCOMPARE(icon.toolTip(), QStringLiteral("D"));

    // Aceptar rewrites firma.txt with the quote on show; the tooltip still shows it.
    program.run.setInterval(3);
    QCOMPARE(icon.toolTip(), QStringLiteral("D"));
    QCOMPARE(quoteOf(program.run.folder.read("firma.txt")), QByteArray("D"));
}

void TrayTest::nothingRunsUnderAnErrorBox_data() {
    QTest::addColumn<QString>("press");
    for (const char* press :
         {"&Siguiente", "&Configuración", "&Acerca de...", "&Salir", "click on the icon"})
        QTest::newRow(press) << QString::fromUtf8(press);
}

// A press on the icon's menu reaches the program under the modal box (the
// desktop's menu is not ours to block). While the box is open the library is
// back and sign.vlr is gone: a handler that ran would write a file, open a
// second box or end the program with its own status.
void TrayTest::nothingRunsUnderAnErrorBox() {
    QFETCH(QString, press);
    ProgramWithIcon program;
    QVERIFY(program.start(lines({"A", "B"})));
    Fr1& window = program.window();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    program.run.checkNothingRunsUnderAnErrorBox([&] {
        if (press == QLatin1String("click on the icon")) {
            emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
            QVERIFY(window.isVisible());
        } else {
            item(*program.tray, press)->trigger();
        }
        QVERIFY(!window.conf().isVisible());
        QCOMPARE(aboutWindowsShown(), 0);
        QCOMPARE(window.Text1->toPlainText(), QStringLiteral("A"));
    });
}

void TrayTest::minimisingHidesAndAClickBringsTheWindowBackInPlace() {
    ProgramWithIcon program;
    QVERIFY(program.start(lines({"A"})));
    Fr1& window = program.window();
    window.move(120, 90); // the user moved it
    const QRect where = window.geometry();
    window.showMinimized();
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(program.run.recorder.endings.isEmpty());

    emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QCOMPARE(window.geometry(), where);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // It stays: a restore is not taken for a new minimise.
    QTest::qWait(50);
    QVERIFY(window.isVisible());
}

void TrayTest::clickPutsAwayTheWindowInFrontAndBringsItBack() {
    ProgramWithIcon program;
    QVERIFY(program.start(lines({"A"})));
    Fr1& window = program.window();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QRect where = window.geometry();

    // Only a left click counts: the right one is the menu's, and a double click
    // starts with a click of its own.
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick,
                              QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        emit program.tray->icon().activated(reason);
        QVERIFY(window.isVisible());
    }
    emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window.isVisible());
    pastDoubleClick();
    emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Back before the window system took the focus from it: the widgets are
    // told it is active again, or keys, a screen reader and the next click
    // would take it for a window behind others.
    QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(window.geometry(), where);

    // Shown but behind another window of the desktop: brought forward, not put away.
    QWidget other;
    other.setGeometry(30, 30, 200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    pastDoubleClick();
    emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Minimised, with the window system not hiding it yet: brought back too.
    window.setWindowState(Qt::WindowMinimized);
    pastDoubleClick();
    emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window.isMinimized());
    QTest::qWait(50);
    QVERIFY(window.isVisible());
    QVERIFY(program.run.recorder.endings.isEmpty());
}

void TrayTest::bringBackShowsAWindowThatStartedHidden() {
    // firma.txt is compared with UTF-8 bytes on every system.
    testsupport::CodePageScope utf8(platform::CodePage::Kind::Utf8);
    RunningProgram run;
    run.write(Style, lines({"A"}));
    QVERIFY(run.start());
    TrayIcon tray(*run.window);
    Fr1& window = *run.window;
    QVERIFY(!window.isVisible());
    QCOMPARE(tray.icon().toolTip(), QStringLiteral("A"));
    tray.bringBack();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), QRect(44, 102, 369, 147));
    // The configuration window's Aceptar and the about window keep working with
    // the main window put away again.
    emit tray.icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window.isVisible());
    item(tray, QString::fromUtf8("&Configuración"))->trigger();
    QVERIFY(window.conf().isVisible());
    window.conf().estilo->setPlainText(QStringLiteral("Eva"));
    window.conf().Aceptar->click();
    QCOMPARE(run.folder.read("firma.txt"), testsupport::firma("Eva", "A"));
    QVERIFY(!window.isVisible());
}

// The panels' tests: a session bus and panels the test drives (none on Windows,
// whose notification area is always there).
#define NEEDS_PANELS()                                                                             \
    if (!panels_.available())                                                                      \
        QSKIP("no session bus of the test's own on this system");

void TrayTest::minimisingFollowsTheArea_data() {
    QTest::addColumn<bool>("hostAtStart");
    QTest::newRow("no host at start, one later") << false;
    QTest::newRow("the host gone since, back later") << true;
}

// Nothing is put away where the user cannot reach it: with no notification
// area the window is minimised as any other and stays on the taskbar; once
// one is there, minimising puts the window away in it.
void TrayTest::minimisingFollowsTheArea() {
    NEEDS_PANELS();
    QFETCH(bool, hostAtStart);
    panels_.setHost(1, hostAtStart);
    ProgramWithIcon program;
    QVERIFY(program.start(lines({"A"})));
    Fr1& window = program.window();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (hostAtStart)
        panels_.setHost(1, false);
    QTest::qWait(200); // the host's news delivered
    window.showMinimized();
    QTest::qWait(200);
    QVERIFY(window.isVisible());
    QVERIFY(window.isMinimized());

    window.showNormal();
    panels_.setHost(1, true);
    QTest::qWait(200);
    window.showMinimized();
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(program.run.recorder.endings.isEmpty());
}

void TrayTest::windowPutAwayComesBackWhenTheLastAreaGoes_data() {
    QTest::addColumn<bool>("byClick");
    QTest::newRow("put away by a click") << true;
    QTest::newRow("put away by minimising") << false;
}

void TrayTest::windowPutAwayComesBackWhenTheLastAreaGoes() {
    NEEDS_PANELS();
    QFETCH(bool, byClick);
    ProgramWithIcon program;
    QVERIFY(program.start(lines({"A"})));
    Fr1& window = program.window();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QRect where = window.geometry();
    if (byClick)
        emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    else
        window.showMinimized();
    QTRY_VERIFY(!window.isVisible());

    panels_.setHost(1, false);
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QCOMPARE(window.geometry(), where);
    // The host back, the window stays where the user can see it.
    panels_.setHost(1, true);
    QTest::qWait(200);
    QVERIFY(window.isVisible());
    QVERIFY(program.run.recorder.endings.isEmpty());
}

void TrayTest::twoActivationsInTheDoubleClickTimeAreOneClick_data() {
    QTest::addColumn<bool>("inFront");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("double click, window in front") << true << true << false;
    QTest::newRow("double click, window away") << false << true << true;
    QTest::newRow("two clicks, window in front") << true << false << true;
    QTest::newRow("two clicks, window away") << false << false << false;
}

// A host that knows no double click sends an activation for each click.
void TrayTest::twoActivationsInTheDoubleClickTimeAreOneClick() {
    QFETCH(bool, inFront);
    QFETCH(bool, quick);
    QFETCH(bool, shownAfter);
    ProgramWithIcon program;
    QVERIFY(program.start(lines({"A"})));
    Fr1& window = program.window();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (!inFront) {
        window.hide();
        QVERIFY(!window.isVisible());
    }
    emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    if (!quick)
        pastDoubleClick();
    else
        QTest::qWait(50); // a quick double click
    emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    QTest::qWait(100);
    QCOMPARE(window.isVisible(), shownAfter);
    // A third click, later, is a click again.
    if (shownAfter)
        QVERIFY(QTest::qWaitForWindowActive(&window));
    pastDoubleClick();
    emit program.tray->icon().activated(QSystemTrayIcon::Trigger);
    QTRY_COMPARE(window.isVisible(), !shownAfter);
}

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
