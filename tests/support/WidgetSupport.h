#pragma once

#include "platform/ProgramEnd.h"
#include "platform/widgets/MessageBox.h"

#include <QList>
#include <QMessageBox>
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

} // namespace testsupport
