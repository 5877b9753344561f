// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Integer.h"
#include "quotes/LibraryReader.h"
#include "signature/MainWindowLink.h"
#include "ui_Fr1.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class Conf;

// The modes of Extrae_cita; any other value is an internal problem.
namespace ModoCita {
inline constexpr platform::Integer Siguiente = 1; // the next quote of the stepping list
inline constexpr platform::Integer Aleatoria = 2; // a random quote
} // namespace ModoCita

// The messages that mensaje shows; it shows nothing for any other value.
namespace Mensaje {
inline constexpr platform::Integer ProblemaInterno = 1;
} // namespace Mensaje

// The main window: it shows the banner and the quote of the moment, and its
// start-up, buttons and one-minute timer drive the whole program.
// How the windows are built, and why their names are Spanish: docs/architecture.md.
class Fr1 : public QWidget, public Ui::Fr1, public signature::MainWindowLink {
    Q_OBJECT

public:
    explicit Fr1(QWidget* parent = nullptr);
    ~Fr1() override;

    // The start-up, run before the window is first shown.
    void load();

    QString cita_real;
    platform::Integer interval;
    platform::Integer lineas;
    platform::Integer mismo;
    QString direc;

    void Extrae_cita(const platform::Integer& a);
    void mensaje(const platform::Integer& a);
    void temporizador();
    void reconfigurar(const platform::Integer& intervalo) override;
    void recursos(platform::Integer a);
    void firmar() override;
    void cuenta_primero();

    // The configuration window; created hidden, load handler run, when there
    // is none. Start-up only reads sign.vlr: the window is made on first use.
    Conf& conf();

    QTimer* const reloj1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void readStyle();
    void bt1_Click();
    void bt2_Click();
    void bt3_Click();
    void bt4_Click();
    void reloj1_Timer();

    platform::Integer posicion;     // Extrae_cita's stepping position, kept for the whole run
    platform::Integer minutos;      // temporizador's minute count
    quotes::LibraryReader library_; // the library's reads, and the cycle of its random picks
    QPointer<Conf> conf_;
    // sign.vlr as start-up read it, until the configuration window is made.
    struct StyleRead {
        QString folder;
        QString text;
        QString inBox; // what estilo would give firmar
    };
    std::optional<StyleRead> styleRead_;
};
