#include "app/Fr1.h"

#include "about/Acerca.h"
#include "art/Artwork.h"
#include "errors/ErrorReporter.h"
#include "errors/Guarded.h"
#include "platform/Numbers.h"
#include "platform/Services.h"
#include "platform/TextChannel.h"
#include "platform/WidgetText.h"
#include "platform/WindowLook.h"
#include "quotes/QuoteLibrary.h"
#include "signature/Conf.h"
#include "signature/SignatureFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShortcut>

using platform::Integer;
using platform::TextChannel;

Fr1::Fr1(QWidget* parent) : QWidget(parent), reloj1(new QTimer(this)) {
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    platform::applyWindowLook(*this, QRect(44, 102, 369, 147), platform::WindowBorder::Fixed,
                              {{Text1, platform::BoxColours::BlackOnWhite}});
    setWindowIcon(art::programIcon());
    Picture1->setPixmap(art::bannerPicture(devicePixelRatioF()));
    Picture1->adjustSize();

    reloj1->setObjectName(QStringLiteral("reloj1"));
    reloj1->setInterval(60000);

    connect(bt1, &QPushButton::clicked, this, &Fr1::bt1_Click);
    connect(bt2, &QPushButton::clicked, this, &Fr1::bt2_Click);
    connect(bt3, &QPushButton::clicked, this, &Fr1::bt3_Click);
    connect(bt4, &QPushButton::clicked, this, &Fr1::bt4_Click);
    connect(reloj1, &QTimer::timeout, this, &Fr1::reloj1_Timer);
    platform::clickOnEnterWhenFocused({bt1, bt2, bt3, bt4});
    // Salir is the window's cancel button.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, bt4,
            &QPushButton::click);
    bt1->setFocus();
}

Fr1::~Fr1() = default;

void Fr1::load() {
    conf();
    direc = platform::currentFolder();
    interval = platform::numberToInteger(platform::textToNumber(conf().intervalo->text()));
    reloj1->start();
    cuenta_primero();
    firmar();
}

Conf& Fr1::conf() {
    if (!conf_) {
        conf_ = new Conf(*this, this);
        conf_->load();
    }
    return *conf_;
}

void Fr1::countLibrary(const QString& path) {
    lineas = 0;
    TextChannel library(1, path, TextChannel::Mode::Input);
    lineas = quotes::countQuotes(library, cycle_);
    library.close();
}

void Fr1::cuenta_primero() {
    const QString path = direc + quotes::LibraryFileName;
    errors::guarded([&] {
        countLibrary(path);
        Extrae_cita(2);
    });
}

void Fr1::Extrae_cita(const Integer& a) {
    const QString path = direc + quotes::LibraryFileName;
    bool libraryShrank = false;
    errors::guarded([&] {
        // Opened before the mode is looked at: every call needs the library.
        TextChannel library(1, path, TextChannel::Mode::Input);
        bool show = true;
        if (a == 1) {
            show = quotes::stepNext(library, posicion, cita_real);
        } else if (a == 2) {
            switch (quotes::pickRandom(library, lineas, mismo, cita_real, platform::randomSource(),
                                       cycle_)) {
            case quotes::Pick::Shown:
                break;
            case quotes::Pick::NothingToShow:
                show = false;
                break;
            case quotes::Pick::LibraryShrank:
                libraryShrank = true;
                return;
            }
        } else {
            mensaje(1);
        }
        library.close();
        if (show)
            platform::setBoxText(*Text1, cita_real);
    });
    if (libraryShrank)
        recursos(1);
}

void Fr1::recursos(Integer a) {
    Q_UNUSED(a);
    Extrae_cita(1);
}

void Fr1::mensaje(const Integer& a) {
    if (a == 1)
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
        countLibrary(path);
        Extrae_cita(2);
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
        const QString style = platform::boxText(*conf().estilo);
        signature::writeSignature(path, style, quote);
    });
}

void Fr1::bringToFront() {
    if (isVisible()) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    }
    if (QWidget* box = QApplication::activeModalWidget()) {
        box->raise();
        box->activateWindow();
    }
}

void Fr1::bt1_Click() {
    Extrae_cita(1);
    firmar();
}

void Fr1::bt2_Click() {
    Conf& window = conf();
    window.show();
    window.raise();
    window.activateWindow();
    window.establecer_firma();
}

void Fr1::bt3_Click() {
    Acerca::open(this);
}

void Fr1::bt4_Click() {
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
    event->accept();
    platform::endProgram(0);
}
