#include "signature/Conf.h"

#include "art/Artwork.h"
#include "errors/Guarded.h"
#include "platform/Numbers.h"
#include "platform/Services.h"
#include "platform/WidgetText.h"
#include "platform/WindowLook.h"
#include "signature/MainWindowLink.h"
#include "signature/StyleStore.h"

#include <QShortcut>

Conf::Conf(signature::MainWindowLink& mainWindow, QWidget* parent)
    : QWidget(parent), mainWindow_(mainWindow) {
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    platform::applyWindowLook(*this, QRect(154, 181, 233, 248), platform::WindowBorder::Fixed,
                              {{intervalo, platform::BoxColours::BlackOnLightGrey}});
    setWindowIcon(art::programIcon());

    connect(estilo, &QPlainTextEdit::textChanged, this, &Conf::estilo_Change);
    connect(Barra1, &QSlider::valueChanged, this, &Conf::Barra1_Change);
    connect(Aceptar, &QPushButton::clicked, this, &Conf::Aceptar_Click);
    connect(Cancelar, &QPushButton::clicked, this, &Conf::Cancelar_Click);
    platform::clickOnEnterWhenFocused({Cancelar, Aceptar});
    // Cancelar is the window's cancel button.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, Cancelar,
            &QPushButton::click);
    Cancelar->setFocus();
}

void Conf::load() {
    intervalo->setText(platform::numberToText(Barra1->value()));
    direc2 = platform::currentFolder();
    establecer_firma();
}

void Conf::establecer_firma() {
    const QString path = direc2 + signature::StyleFileName;
    errors::guarded([&] {
        const QString text = signature::loadStyle(path);
        cambio = 1;
        platform::setBoxText(*estilo, text);
    });
}

void Conf::grabar_estilo() {
    const QString path = direc2 + signature::StyleFileName;
    errors::guarded([&] { signature::saveStyle(path, platform::boxText(*estilo)); });
}

void Conf::estilo_Change() {
    if (cambio == 1)
        cambio = 0;
    else
        Aceptar->setEnabled(true);
}

void Conf::Barra1_Change() {
    intervalo->setText(platform::numberToText(Barra1->value()));
    Aceptar->setEnabled(true);
}

void Conf::Aceptar_Click() {
    const platform::Integer chosen =
        platform::numberToInteger(platform::textToNumber(intervalo->text()));
    mainWindow_.reconfigurar(chosen);
    grabar_estilo();
    mainWindow_.firmar();
    hide();
    Aceptar->setEnabled(false);
}

void Conf::Cancelar_Click() {
    hide();
}
