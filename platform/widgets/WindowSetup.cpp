// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/WindowSetup.h"

#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace platform {

namespace {

// Two WidgetShortcuts per button, Return and the keypad's Enter. Each fires only while its button
// has the focus, and each is a child of the button, so it is deleted with the button.
void clickOnEnterWhenFocused(const QList<QPushButton*>& buttons) {
    for (QPushButton* button : buttons)
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QObject::connect(
                new QShortcut(QKeySequence(key), button, nullptr, nullptr, Qt::WidgetShortcut),
                &QShortcut::activated, button, &QPushButton::click);
}

} // namespace

void setUpWindow(QWidget& window, const WindowSetup& setup) {
    // CustomizeWindowHint drops the default caption buttons, so only the hints named here show:
    // never a maximise button.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (setup.minimizeButton)
        flags |= Qt::WindowMinimizeButtonHint;
    window.setWindowFlags(flags);
    if (setup.destroyedOnClose)
        window.setAttribute(Qt::WA_DeleteOnClose);
    applyWindowLook(window, setup.clientArea, setup.border, setup.fixedColours);
    window.setWindowIcon(setup.icon);
    clickOnEnterWhenFocused(setup.buttons);
    // This shortcut keeps the default window context, so Esc clicks the cancel button wherever the
    // focus is in the window; the window owns it.
    if (setup.cancelButton)
        QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), &window),
                         &QShortcut::activated, setup.cancelButton, &QPushButton::click);
}

} // namespace platform
