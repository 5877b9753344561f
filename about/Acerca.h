// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui_Acerca.h"

#include <QWidget>

class QCloseEvent;

// The about window: the picture, a few words about the authors and the
// program's notice. It reads and writes no file and leaves the other windows
// alone; closing it destroys it.
// How the windows are built, and why their names are Spanish: docs/architecture.md.
class Acerca : public QWidget, public Ui::Acerca {
    Q_OBJECT

public:
    // Shows the window without blocking the main window, creating it as a
    // window of mainWindow when there is none, then puts the notice into sobre,
    // replacing whatever was typed there.
    static Acerca& open(QWidget* mainWindow);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit Acerca(QWidget* parent);
    void Command1_Click();
};
