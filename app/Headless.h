// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Integer.h"
#include "quotes/LibraryReader.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// The program without a window, for a session with no display: the main
// window's start-up, timer and writes of firma.txt, the same bytes for the
// same files and draws, with each box's text taken as the box would give it
// back. Errors go to standard error, with status 1. Nothing of the widgets
// runs: no application object of theirs, no platform plugin, no display.
class Headless : public QObject {
    Q_OBJECT

public:
    // The option that asks for it, and the one that sets its interval.
    static inline const QString Option = QStringLiteral("--sin-ventana");
    static inline const QString IntervalOption = QStringLiteral("--intervalo");
    static constexpr int LongestInterval = 28; // as the configuration window's slider

    static bool requested(int argc, char* argv[]);
    // The whole run: arguments, the claim on the data folder, start-up and the
    // timer until the process is ended. Returns the exit status.
    static int run(int argc, char* argv[]);

    // The interval the arguments ask for (the designed one when none does);
    // nothing, and the problem, when they ask for one that cannot be.
    static std::optional<int> intervalFrom(const QStringList& arguments, QString* problem);

    explicit Headless(platform::Integer interval, QObject* parent = nullptr);

    // Start-up, as the main window's: sign.vlr, the data folder, the timer,
    // the library counted and a random quote, firma.txt.
    void load();
    // One tick of the timer: the interval's count, then firma.txt.
    void tick();

    QTimer& timer() { return timer_; }
    QString quote() const { return quote_; }

private:
    void readStyle();
    void countAndPick();
    void show(const quotes::LibraryReader::Drawn& drawn);
    void countMinute();
    void write();

    QTimer timer_;
    platform::Integer interval_;
    platform::Integer lines_;
    platform::Integer lastPick_;
    platform::Integer position_;
    platform::Integer minutes_;
    QString folder_;
    QString style_; // as the signature box would give it
    QString quote_; // as the quote box would give it
    quotes::LibraryReader library_;
};
