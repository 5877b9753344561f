// SPDX-License-Identifier: GPL-3.0-or-later
#include "signature/Conf.h"

#include "art/Artwork.h"
#include "errors/ErrorReporter.h"
#include "errors/Guarded.h"
#include "platform/CurrentFolder.h"
#include "platform/Numbers.h"
#include "platform/widgets/WidgetText.h"
#include "platform/widgets/WindowSetup.h"
#include "signature/Interval.h"
#include "signature/MainWindowLink.h"
#include "signature/StyleStore.h"

// Every handler is connected only after setupUi and the designed slider position, so building the
// window runs none of them. Cancelar takes the first focus.
Conf::Conf(signature::MainWindowLink& mainWindow, QWidget* parent)
    : QWidget(parent), mainWindow_(mainWindow) {
    setupUi(this);
    platform::setUpWindow(*this,
                          {.clientArea = QRect(154, 181, 233, 248),
                           .border = platform::WindowBorder::Fixed,
                           .destroyedOnClose = true,
                           .icon = art::programIcon(),
                           .fixedColours = {{intervalo, platform::BoxColours::BlackOnLightGrey}},
                           .buttons = {Cancelar, Aceptar},
                           .cancelButton = Cancelar});
    // Before its handler is connected: this is the design, not a move.
    Barra1->setValue(signature::DesignedInterval);

    connect(estilo, &QPlainTextEdit::textChanged, this, &Conf::estilo_Change);
    connect(Barra1, &QSlider::valueChanged, this, &Conf::Barra1_Change);
    connect(Aceptar, &QPushButton::clicked, this, &Conf::Aceptar_Click);
    connect(Cancelar, &QPushButton::clicked, this, &Conf::Cancelar_Click);
    Cancelar->setFocus();
}

// direc2 must hold the folder before establecer_firma builds the path of sign.vlr from it, so this
// order is needed.
void Conf::load() {
    intervalo->setText(platform::numberToText(Barra1->value()));
    direc2 = platform::currentFolder();
    establecer_firma();
}

// Reads nothing. The given text goes through showStyle, just as a loaded style does, so cambio and
// Aceptar end up as load() would leave them.
void Conf::load(const QString& folder, const QString& style) {
    intervalo->setText(platform::numberToText(Barra1->value()));
    direc2 = folder;
    showStyle(style);
}

// The path is direc2 followed by StyleFileName. That name starts with a backslash, so direc2 is
// joined to it with no separator of its own.
void Conf::establecer_firma() {
    const QString path = direc2 + signature::StyleFileName;
    errors::guarded([&] { showStyle(signature::loadStyle(path)); });
}

// cambio is set before the box changes, so estilo_Change takes the textChanged that setBoxText
// causes as the program's own and leaves Aceptar as it is.
void Conf::showStyle(const QString& text) {
    cambio = 1;
    platform::setBoxText(*estilo, text);
}

// Saves exactly what the box shows; saveStyle decides whether a final CR LF is dropped.
void Conf::grabar_estilo() {
    const QString path = direc2 + signature::StyleFileName;
    errors::guarded([&] { signature::saveStyle(path, platform::boxText(*estilo)); });
}

void Conf::estilo_Change() {
    // An error report ends the program when it is closed: nothing the user
    // (or a screen reader, which the box does not hold) does meanwhile counts.
    if (errors::reportOpen())
        return;
    // One textChanged is absorbed for each showStyle; cambio then drops to 0, so every later
    // change enables Aceptar.
    if (cambio == 1)
        cambio = 0;
    else
        Aceptar->setEnabled(true);
}

void Conf::Barra1_Change() {
    if (errors::reportOpen())
        return;
    // intervalo mirrors the slider, and Aceptar_Click reads the interval back from this text
    // rather than from the slider.
    intervalo->setText(platform::numberToText(Barra1->value()));
    Aceptar->setEnabled(true);
}

void Conf::Aceptar_Click() {
    if (errors::reportOpen())
        return;
    const platform::Integer chosen =
        platform::numberToInteger(platform::textToNumber(intervalo->text()));
    // The main window gets the new interval first. The style is saved before firmar is called.
    mainWindow_.reconfigurar(chosen);
    grabar_estilo();
    mainWindow_.firmar();
    hide();
    // Disabled after hiding, so Aceptar stays off until the next edit or slider move.
    Aceptar->setEnabled(false);
}

void Conf::Cancelar_Click() {
    if (errors::reportOpen())
        return;
    // Only hides: hide() is not a close, so the window is not destroyed, and unsaved edits and
    // Aceptar's state stay for the next showing.
    hide();
}
