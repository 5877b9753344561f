// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the suites of the windows share: the message box and the end of the
// program in the test's hands, the user's keys, and the checks of a window's
// design.

#include "TestSupport.h"

#include "platform/ProgramEnd.h"
#include "platform/widgets/MessageBox.h"

#include <QList>
#include <QMessageBox>
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace testsupport {

// Thrown by the recorder in place of ending the process.
struct ProgramEnded {
    int status;
};

struct ShownBox {
    QString title;
    QString text; // as the box shows it, "\n" between lines
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool modal;
};

// Stands in for the user's click on a message box and for the end of the
// process; installed for its own lifetime.
class Recorder final : public platform::MessageBoxWaiter, public platform::ProgramEnd {
public:
    Recorder();
    ~Recorder() override;

    void wait(QMessageBox& box) override;
    [[noreturn]] void end(int status) override;

    QList<ShownBox> boxes;
    QList<int> endings;
    // Runs while a box is "open", as if the user did something before closing it.
    std::function<void()> whileBoxOpen;
};

// The controls that Tab visits, in order, starting from first and going round
// its window once.
QList<QWidget*> tabOrder(QWidget* first);

// Gives the control the focus and types into it the way the user does, one key
// at a time, accented letters included; "\n" stands for the Enter key.
void type(QWidget* control, const QString& text);

// A control as the window was designed: its window's class, its object name,
// its class, where it sits in its parent and its caption (a button's or a
// label's text, a frame's title; empty for the other kinds).
struct DesignedControl {
    QString window;
    QString name;
    QString kind;
    QRect geometry;
    QString caption;
};

// The rows of a table test, one a control of the window ("Fr1", "Conf" or
// "Acerca"), tagged with its name, in the column "designed".
void addControlRows(const QString& window);

// Checks a control of the window against its design: it is there, of its
// class, in its place, with its caption, and the caption fits: without its
// mnemonic "&", it is narrower than the control by more than 2 pixels on each
// side. Records the first difference as the test's failure; the control, or
// null when it is missing.
QWidget* checkControl(const QWidget& window, const DesignedControl& designed);

} // namespace testsupport

Q_DECLARE_METATYPE(testsupport::DesignedControl)
