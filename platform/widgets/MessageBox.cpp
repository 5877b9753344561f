// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/MessageBox.h"

#include "platform/widgets/DescriptorReserve.h"
#include "platform/widgets/WidgetText.h"

#include <QMessageBox>

namespace platform {

namespace {

MessageBoxWaiter* installedWaiter = nullptr;

// Taken before main(), while descriptors are still to be had.
DescriptorReserve reserve;

} // namespace

void setMessageBoxWaiter(MessageBoxWaiter* waiter) {
    installedWaiter = waiter;
}

void showMessage(const QString& text, const QString& title) {
    const DescriptorReserve::Released released(reserve);
    QMessageBox box(QMessageBox::Warning, title, toWidgetText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (installedWaiter)
        installedWaiter->wait(box);
    else
        box.exec();
}

} // namespace platform
