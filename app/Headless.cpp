// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Headless.h"

#include "app/ClaimReport.h"
#include "errors/ErrorReporter.h"
#include "errors/Guarded.h"
#include "platform/BoxText.h"
#include "platform/CurrentFolder.h"
#include "platform/SingleInstance.h"
#include "quotes/QuoteLibrary.h"
#include "signature/Interval.h"
#include "signature/SignatureFile.h"
#include "signature/StyleStore.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using platform::Integer;

// Only an exact match counts, anywhere after the program name; the interval's value is not looked
// at here.
bool Headless::requested(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (QLatin1String(argv[i]) == Option)
            return true;
    }
    return false;
}

// The last valid interval wins: "--intervalo 5 --intervalo=7" gives 7. The first invalid one ends
// the scan with its problem, even when a later one would be valid.
std::optional<int> Headless::intervalFrom(const QStringList& arguments, QString* problem) {
    std::optional<int> minutes;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString value;
        const QString& argument = arguments.at(i);
        if (argument == IntervalOption) {
            // A trailing "--intervalo" with nothing after it.
            if (i + 1 == arguments.size()) {
                *problem = IntervalOption + QStringLiteral(" needs a number of minutes");
                return std::nullopt;
            }
            // Stepping past the value keeps it from being read as an argument of its own.
            value = arguments.at(++i);
        } else if (argument.startsWith(IntervalOption + QLatin1Char('='))) {
            value = argument.mid(IntervalOption.size() + 1);
        } else {
            continue; // any other argument is left alone, as the window leaves it
        }
        bool number = false;
        // Base 10 only; "5m", an empty value and numbers beyond int all fail, so "0", "29" and
        // "abc" are refused while "1" and "28" pass.
        const int read = value.toInt(&number, 10);
        if (!number || read < 1 || read > LongestInterval) {
            *problem = IntervalOption +
                       QStringLiteral(" takes a whole number of minutes from 1 to ") +
                       QString::number(LongestInterval) + QStringLiteral(", not \"") + value +
                       QLatin1Char('"');
            return std::nullopt;
        }
        minutes = read;
    }
    // No interval option at all gives the designed interval.
    return minutes.value_or(signature::DesignedInterval);
}

int Headless::run(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QString problem;
    // mid(1) drops the program name; a bad interval ends with status 2 before the data folder is
    // claimed.
    const std::optional<int> minutes = intervalFrom(QCoreApplication::arguments().mid(1), &problem);
    if (!minutes) {
        std::fprintf(stderr, "frasalinda: %s\n", qPrintable(problem));
        return 2;
    }
    // From here on, guarded errors are printed rather than shown in a box.
    errors::setReportTo(errors::ReportTo::StandardError);

    // One program per data folder, with or without a window: a later start
    // of either kind hears that this one has none to bring forward.
    platform::SingleInstance instance;
    const QString folder = QDir::currentPath();
    const platform::SingleInstance::Claim claim =
        instance.claim(folder, QByteArray(), [](platform::SingleInstance::Request request) {
            request.reply(platform::Activation::Windowless);
        });
    // Only used when the claim is Handed: it describes the program that answered, which may have a
    // window.
    const char* handed = instance.answer() == platform::Activation::Windowless
                             ? ", without a window"
                             : ", in a window";
    if (const std::optional<int> status = reportClaim(claim, instance, handed))
        return *status;

    // Lives on this stack for as long as the event loop runs.
    Headless program(*minutes);
    program.load();
    return application.exec();
}

Headless::Headless(Integer interval, QObject* parent) : QObject(parent), interval_(interval) {
    // One tick a minute; countMinute compares the ticks with interval_.
    timer_.setInterval(60000);
    connect(&timer_, &QTimer::timeout, this, &Headless::tick);
}

void Headless::load() {
    readStyle();
    folder_ = platform::currentFolder();
    library_.keepCycleFor(folder_);
    timer_.start();
    // The first quote and firma.txt are written at once, not after the first minute.
    countAndPick();
    write();
}

void Headless::tick() {
    countMinute();
    write();
}

void Headless::readStyle() {
    const QString path = platform::currentFolder() + signature::StyleFileName;
    errors::guarded([&] { style_ = platform::textThroughBox(signature::loadStyle(path)); });
}

void Headless::countAndPick() {
    const QString path = folder_ + quotes::LibraryFileName;
    errors::guarded([&] { show(library_.countAndPick(path, lines_, lastPick_)); });
}

void Headless::show(const quotes::LibraryReader::Drawn& drawn) {
    // A drawn quote is kept as the quote box would give it back, so firma.txt matches the window's
    // bytes.
    if (!drawn.libraryShrank) {
        quote_ = platform::textThroughBox(drawn.quote);
        return;
    }
    // A library that lost lines since it was counted shows its next quote instead.
    const QString path = folder_ + quotes::LibraryFileName;
    errors::guarded([&] {
        if (const std::optional<QString> next = library_.stepNext(path, position_))
            quote_ = platform::textThroughBox(*next);
    });
}

void Headless::countMinute() {
    const QString path = folder_ + quotes::LibraryFileName;
    errors::guarded([&] {
        // With interval_ 3, ticks one and two only count; the third draws a quote and sets the
        // count back to 0.
        ++minutes_;
        // Reached or passed, as in the window.
        if (minutes_ < interval_)
            return;
        show(library_.countAndPick(path, lines_, lastPick_));
        minutes_ = 0;
    });
}

void Headless::write() {
    const QString path = folder_ + signature::SignatureFileName;
    // Written on every tick, even when the quote is unchanged.
    errors::guarded([&] { signature::writeSignature(path, style_, quote_); });
}
