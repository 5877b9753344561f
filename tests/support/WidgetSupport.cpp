// SPDX-License-Identifier: GPL-3.0-or-later
#include "WidgetSupport.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

namespace testsupport {

// The object answers both message boxes and program end for as long as it lives. The destructor
// resets both to null.
Recorder::Recorder() {
    platform::setMessageBoxWaiter(this);
    platform::setProgramEnd(this);
}

Recorder::~Recorder() {
    platform::setMessageBoxWaiter(nullptr);
    platform::setProgramEnd(nullptr);
}

// The box is recorded rather than shown. It counts as modal if either isModal or a window modality
// says so. whileBoxOpen runs after the recording, so it can already see this box in boxes.
void Recorder::wait(QMessageBox& box) {
    boxes.append({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                  box.isModal() || box.windowModality() != Qt::NonModal});
    if (whileBoxOpen)
        whileBoxOpen();
}

// The status is appended before the throw, so a test that catches ProgramEnded still finds it in
// endings. Throwing keeps the promise of [[noreturn]].
void Recorder::end(int status) {
    endings.append(status);
    throw ProgramEnded{status};
}

// The walk follows the focus chain and skips controls with NoFocus and controls of other windows.
// It stops on coming back to first, or after 50 entries; the cap is what ends the walk when first
// itself has NoFocus and so is never reached again.
QList<QWidget*> tabOrder(QWidget* first) {
    QList<QWidget*> order;
    QWidget* widget = first;
    do {
        order << widget;
        widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || widget->window() != first->window())
            widget = widget->nextInFocusChain();
    } while (widget != first && order.size() < 50);
    return order;
}

// Each character is sent as a key whose code is its upper-case code point and whose text is the
// character itself. So 'é' gives key 0xC9 with text "é", and 'a' gives Key_A with text "a".
void type(QWidget* control, const QString& text) {
    control->setFocus();
    for (const QChar character : text) {
        if (character == QLatin1Char('\n'))
            QTest::keyClick(control, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, control, Qt::Key(character.toUpper().unicode()),
                                QString(character), Qt::NoModifier);
    }
}

namespace {

// The controls of the three windows, as they were designed.
const QList<DesignedControl> Design = {
    {"Fr1", "Picture1", "QLabel", QRect(8, 8, 353, 39), ""},
    {"Fr1", "Text1", "QPlainTextEdit", QRect(8, 56, 353, 49), ""},
    {"Fr1", "bt1", "QPushButton", QRect(8, 112, 81, 25), "&Siguiente"},
    {"Fr1", "bt2", "QPushButton", QRect(96, 112, 81, 25), "&Configuración"},
    {"Fr1", "bt3", "QPushButton", QRect(184, 112, 81, 25), "&Acerca de..."},
    {"Fr1", "bt4", "QPushButton", QRect(272, 112, 89, 25), "&Salir"},
    {"Conf", "Frame1", "QGroupBox", QRect(8, 8, 217, 73), "Refrescar cita cada:"},
    {"Conf", "intervalo", "QLineEdit", QRect(96, 16, 25, 19), ""},
    {"Conf", "Label1", "QLabel", QRect(128, 16, 33, 17), "Min."},
    {"Conf", "Barra1", "QSlider", QRect(16, 40, 193, 25), ""},
    {"Conf", "Frame2", "QGroupBox", QRect(8, 88, 217, 121), "Cambiar estilo de firma:"},
    {"Conf", "estilo", "QPlainTextEdit", QRect(8, 16, 201, 73), ""},
    {"Conf", "Label2", "QLabel", QRect(8, 96, 201, 17), "Debajo de su firma irá una cita."},
    {"Conf", "Cancelar", "QPushButton", QRect(8, 216, 105, 25), "&Cancelar"},
    {"Conf", "Aceptar", "QPushButton", QRect(120, 216, 105, 25), "&Aceptar"},
    {"Acerca", "Picture1", "QLabel", QRect(8, 8, 248, 248), ""},
    {"Acerca", "Text1", "QPlainTextEdit", QRect(272, 8, 113, 217), ""},
    {"Acerca", "Command1", "QPushButton", QRect(272, 232, 113, 25), "&Aceptar"},
    {"Acerca", "sobre", "QPlainTextEdit", QRect(8, 264, 377, 33), ""},
};

} // namespace

// The column has to exist before any row is added. Rows are tagged by object name, so Picture1 and
// Text1, which appear in two windows, never share one table.
void addControlRows(const QString& window) {
    QTest::addColumn<DesignedControl>("designed");
    for (const DesignedControl& control : Design)
        if (control.window == window)
            QTest::newRow(qPrintable(control.name)) << control;
}

namespace {

// Kinds other than frames, labels and buttons give an empty caption. That matches the empty
// captions in the design for edits and sliders.
QString captionOf(const QWidget& control) {
    if (const auto* frame = qobject_cast<const QGroupBox*>(&control))
        return frame->title();
    if (const auto* label = qobject_cast<const QLabel*>(&control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text();
    return QString();
}

// The checks, with the test macros that end a check at its first failure.
void check(const QWidget& window, const DesignedControl& designed, QWidget*& found) {
    // findChild searches all descendants, so controls inside a frame are found too. Their geometry
    // is relative to that frame: intervalo is at (96,16) inside Frame1.
    QWidget* control = window.findChild<QWidget*>(designed.name);
    QVERIFY2(control, qPrintable(designed.name + QStringLiteral(" is missing")));
    QVERIFY2(control->inherits(qPrintable(designed.kind)),
             qPrintable(designed.name + QStringLiteral(" is a ") +
                        QString::fromLatin1(control->metaObject()->className())));
    QCOMPARE(control->geometry(), designed.geometry);
    const QString caption = captionOf(*control);
    QCOMPARE(caption, designed.caption);
    if (!caption.isEmpty()) {
        // The mnemonic is removed from a copy, so "&Salir" is measured as "Salir". Two pixels on
        // each side must remain: in an 89-pixel button, text up to 84 pixels passes.
        const int width = control->fontMetrics().horizontalAdvance(QString(caption).remove('&'));
        QVERIFY2(width + 2 * 2 < control->width(),
                 qPrintable(QStringLiteral("\"%1\" takes %2 of %3 pixels")
                                .arg(caption)
                                .arg(width)
                                .arg(control->width())));
    }
    // found is set only after every check has passed. A failed QVERIFY2 or QCOMPARE returns early
    // and leaves it null.
    found = control;
}

} // namespace

// The test macros return from the function they are in, which has to return void. check therefore
// reports through an out-parameter, and this wrapper returns that value.
QWidget* checkControl(const QWidget& window, const DesignedControl& designed) {
    QWidget* found = nullptr;
    check(window, designed, found);
    return found;
}

} // namespace testsupport
