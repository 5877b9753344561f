// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Fr1.h"

#include "about/Acerca.h"
#include "art/Artwork.h"
#include "errors/ErrorReporter.h"
#include "errors/Guarded.h"
#include "platform/BoxText.h"
#include "platform/CurrentFolder.h"
#include "platform/Numbers.h"
#include "platform/ProgramEnd.h"
#include "platform/TextChannel.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/WidgetText.h"
#include "platform/widgets/WindowSetup.h"
#include "quotes/QuoteLibrary.h"
#include "signature/Conf.h"
#include "signature/Interval.h"
#include "signature/SignatureFile.h"
#include "signature/StyleStore.h"

#include <QApplication>
#include <QCloseEvent>

#include <optional>

using platform::Integer;
using platform::TextChannel;

Fr1::Fr1(QWidget* parent) : QWidget(parent), reloj1(new QTimer(this)) {
    setupUi(this);
    platform::setUpWindow(*this, {.clientArea = QRect(44, 102, 369, 147),
                                  .border = platform::WindowBorder::Fixed,
                                  .minimizeButton = true,
                                  .icon = art::programIcon(),
                                  .fixedColours = {{Text1, platform::BoxColours::BlackOnWhite}},
                                  .buttons = {bt1, bt2, bt3, bt4},
                                  .cancelButton = bt4}); // Salir
    Picture1->setPixmap(art::bannerPicture(devicePixelRatioF()));
    Picture1->adjustSize();

    reloj1->setObjectName(QStringLiteral("reloj1"));
    reloj1->setInterval(60000);

    connect(bt1, &QPushButton::clicked, this, &Fr1::bt1_Click);
    connect(bt2, &QPushButton::clicked, this, &Fr1::bt2_Click);
    connect(bt3, &QPushButton::clicked, this, &Fr1::bt3_Click);
    connect(bt4, &QPushButton::clicked, this, &Fr1::bt4_Click);
    connect(reloj1, &QTimer::timeout, this, &Fr1::reloj1_Timer);
    bt1->setFocus();
}

Fr1::~Fr1() = default;

void Fr1::load() {
    readStyle();
    direc = platform::currentFolder();
    library_.keepCycleFor(direc);
    interval = signature::DesignedInterval;
    reloj1->start();
    cuenta_primero();
    firmar();
}

// What the configuration window's load handler reads, in its order and with
// its errors, without the window: most runs never open it.
void Fr1::readStyle() {
    const QString folder = platform::currentFolder();
    const QString path = folder + signature::StyleFileName;
    errors::guarded([&] {
        const QString text = signature::loadStyle(path);
        styleRead_ = StyleRead{folder, text, platform::textThroughBox(text)};
    });
}

Conf& Fr1::conf() {
    if (!conf_) {
        conf_ = new Conf(*this, this);
        if (styleRead_) {
            // As if made at start-up: the text read then, not the file now.
            conf_->load(styleRead_->folder, styleRead_->text);
            styleRead_.reset();
        } else {
            conf_->load();
        }
    }
    return *conf_;
}

void Fr1::cuenta_primero() {
    const QString path = direc + quotes::LibraryFileName;
    errors::guarded([&] {
        library_.count(path, lineas);
        Extrae_cita(ModoCita::Aleatoria);
    });
}

void Fr1::Extrae_cita(const Integer& a) {
    const QString path = direc + quotes::LibraryFileName;
    bool libraryShrank = false;
    errors::guarded([&] {
        // Each mode opens the library first, an unknown one too: every call needs it.
        if (a == ModoCita::Siguiente) {
            if (const std::optional<QString> next = library_.stepNext(path, posicion)) {
                cita_real = *next;
                platform::setBoxText(*Text1, cita_real);
            }
        } else if (a == ModoCita::Aleatoria) {
            const quotes::LibraryReader::Drawn drawn = library_.pickRandom(path, lineas, mismo);
            libraryShrank = drawn.libraryShrank;
            if (!libraryShrank) {
                cita_real = drawn.quote;
                platform::setBoxText(*Text1, cita_real);
            }
        } else {
            TextChannel library(1, path, TextChannel::Mode::Input);
            mensaje(Mensaje::ProblemaInterno);
            library.close();
            platform::setBoxText(*Text1, cita_real);
        }
    });
    // A library that lost lines since it was counted shows its next quote instead.
    if (libraryShrank)
        recursos(1);
}

void Fr1::recursos(Integer a) {
    Q_UNUSED(a);
    Extrae_cita(ModoCita::Siguiente);
}

void Fr1::mensaje(const Integer& a) {
    if (a == Mensaje::ProblemaInterno)
        platform::showMessage(QString::fromUtf8("Problema interno número 001\r\n"
                                                "por favor contacta con Ve_LoRu"),
                              QStringLiteral("Frasalinda"));
}

void Fr1::temporizador() {
    const QString path = direc + quotes::LibraryFileName;
    errors::guarded([&] {
        ++minutos;
        // "Reached or passed": a lowered interval takes effect at once, and the
        // count can never grow past the highest interval.
        if (minutos < interval)
            return;
        library_.count(path, lineas);
        Extrae_cita(ModoCita::Aleatoria);
        minutos = 0;
    });
}

void Fr1::reconfigurar(const Integer& intervalo) {
    interval = intervalo;
}

void Fr1::firmar() {
    const QString path = direc + signature::SignatureFileName;
    errors::guarded([&] {
        const QString quote = platform::boxText(*Text1);
        const QString style = styleRead_ ? styleRead_->inBox : platform::boxText(*conf().estilo);
        signature::writeSignature(path, style, quote);
    });
}

void Fr1::bt1_Click() {
    if (errors::reportOpen())
        return;
    Extrae_cita(ModoCita::Siguiente);
    firmar();
}

void Fr1::bt2_Click() {
    if (errors::reportOpen())
        return;
    Conf& window = conf();
    window.show();
    window.raise();
    window.activateWindow();
    window.establecer_firma();
}

void Fr1::bt3_Click() {
    if (errors::reportOpen())
        return;
    Acerca::open(this);
}

void Fr1::bt4_Click() {
    // The box is modal to the mouse and the keyboard, not to a screen reader's
    // press: the program ends with the box, and with its status.
    if (errors::reportOpen())
        return;
    platform::endProgram(0);
}

void Fr1::reloj1_Timer() {
    // An error report is on screen and the program ends when it is closed: a
    // tick now would open a second box or write firma.txt on the way out.
    if (errors::reportOpen()) {
        reloj1->stop();
        return;
    }
    temporizador();
    firmar();
}

void Fr1::closeEvent(QCloseEvent* event) {
    if (errors::reportOpen()) {
        event->ignore();
        return;
    }
    event->accept();
    platform::endProgram(0);
}
