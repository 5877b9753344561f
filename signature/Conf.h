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
    // The same, with sign.vlr already read from the folder by whoever makes
    // the window: the window ends up just as load() would leave it.
    void load(const QString& folder, const QString& style);

    platform::Integer cambio; // 1 while the next change of estilo is the program's own
    QString direc2;

    void establecer_firma();
    void grabar_estilo();

private:
    // The style into estilo, as the program's own change of the box.
    void showStyle(const QString& text);
    void estilo_Change();
    void Barra1_Change();
    void Aceptar_Click();
    void Cancelar_Click();

    signature::MainWindowLink& mainWindow_;
};
