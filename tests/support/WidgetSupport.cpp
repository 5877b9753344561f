#include "WidgetSupport.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

namespace testsupport {

Recorder::Recorder() {
    platform::setMessageBoxWaiter(this);
    platform::setProgramEnd(this);
}

Recorder::~Recorder() {
    platform::setMessageBoxWaiter(nullptr);
    platform::setProgramEnd(nullptr);
}

void Recorder::wait(QMessageBox& box) {
    boxes.append({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                  box.isModal() || box.windowModality() != Qt::NonModal});
    if (whileBoxOpen)
        whileBoxOpen();
}

void Recorder::end(int status) {
    endings.append(status);
    throw ProgramEnded{status};
}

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

void addControlRows(const QList<DesignedControl>& design) {
    QTest::addColumn<DesignedControl>("designed");
    for (const DesignedControl& control : design)
        QTest::newRow(qPrintable(control.name)) << control;
}

namespace {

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
    QWidget* control = window.findChild<QWidget*>(designed.name);
    QVERIFY2(control, qPrintable(designed.name + QStringLiteral(" is missing")));
    QVERIFY2(control->inherits(qPrintable(designed.kind)),
             qPrintable(designed.name + QStringLiteral(" is a ") +
                        QString::fromLatin1(control->metaObject()->className())));
    QCOMPARE(control->geometry(), designed.geometry);
    const QString caption = captionOf(*control);
    QCOMPARE(caption, designed.caption);
    if (!caption.isEmpty()) {
        const int width = control->fontMetrics().horizontalAdvance(QString(caption).remove('&'));
        QVERIFY2(width + 2 * 2 < control->width(),
                 qPrintable(QStringLiteral("\"%1\" takes %2 of %3 pixels")
                                .arg(caption)
                                .arg(width)
                                .arg(control->width())));
    }
    found = control;
}

} // namespace

QWidget* checkControl(const QWidget& window, const DesignedControl& designed) {
    QWidget* found = nullptr;
    check(window, designed, found);
    return found;
}

} // namespace testsupport
