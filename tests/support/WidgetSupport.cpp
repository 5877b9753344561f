#include "WidgetSupport.h"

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

} // namespace testsupport
