// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace library {

// frasalinda-library: the quote library made from quote collections, and
// checked, reading every file as the program reads it. The launcher runs it
// for --library-from and --check-library.
//
// A source file is a fortune file (entries between lines holding only "%",
// blanks after it allowed) or one quote per line; each entry becomes one line
// with its blanks squeezed. Empty entries and a bare "-.-" are left out, and so
// are quotes found before (across all files). Files are read a piece at a
// time: the memory a run takes has a bound whatever it is given.

// One entry's lines as one quote line: joined by single blanks, tabs and runs
// of blanks squeezed, no blank at either end.
QString joinEntry(const QStringList& lines);
// Columns as a mail client counts them: one a character.
int columnsOf(const QString& quote);
// A source line as text a mail client shows: backspace overstrikes resolved
// as a terminal prints them (X BS X and _ BS X are X), escape sequences and
// every other control character but the blanks dropped. What was resolved
// and dropped is counted into overstrikes and dropped (by name).
QString plainText(const QString& line, int* overstrikes, QMap<QString, int>* dropped);
// The name a control character goes by in reports: ESC, BS, U+0085.
QString controlName(char32_t c);

// The whole command: arguments after the program name, as the bytes they
// are, the data folder given first ("--data FOLDER"). Returns the exit status
// (1 for anything refused, as the launcher's own refusals); says what it did
// on out, what went wrong on err.
int run(const QList<QByteArray>& arguments, QTextStream& out, QTextStream& err);

} // namespace library
