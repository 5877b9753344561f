// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Integer.h"
#include "ui_Conf.h"

#include <QWidget>

namespace signature {
class MainWindowLink;
}

// The configuration window: the signature text kept in sign.vlr and the
// refresh interval chosen with the slider. Closing it from its title bar
// destroys it; the main window creates it again on its next use.
// How the windows are built, and why their names are Spanish: docs/architecture.md.
class Conf : public QWidget, public Ui::Conf {
    Q_OBJECT

public:
    Conf(signature::MainWindowLink& mainWindow, QWidget* parent);

    // The load handler, run once when the window is created.
    void load();

    platform::Integer cambio; // 1 while the next change of estilo is the program's own
    QString direc2;

    void establecer_firma();
    void grabar_estilo();

private:
    void estilo_Change();
    void Barra1_Change();
    void Aceptar_Click();
    void Cancelar_Click();

    signature::MainWindowLink& mainWindow_;
};
