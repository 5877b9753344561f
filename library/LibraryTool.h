// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

// frasalinda-library: the quote library made from quote collections, and
// checked, reading every file as the program reads it. The launcher runs it
// for --library-from and --check-library.
namespace library {

// The quotes of one source file, in order: a fortune file (entries between
// lines holding only "%") or one quote per line, each entry one line with its
// blanks squeezed. Empty entries and a bare "-.-" are left out; duplicates are
// not (the library drops them across all files).
struct Source {
    QStringList quotes;
    int dropped = 0;      // empty entries and bare "-.-"
    bool fortune = false; // told apart by its "%" lines
};

// What a source file's lines hold, read as the program reads them.
Source readSource(const std::vector<QByteArray>& lines);
// One entry's lines as one quote line: joined by single blanks, tabs and runs
// of blanks squeezed, no blank at either end.
QString joinEntry(const QStringList& lines);
// Columns as a mail client counts them: one a character.
int columnsOf(const QString& quote);

// The whole command: arguments after the program name, the data folder
// given first ("--data FOLDER"). Returns the exit status (1 for anything
// refused, as the launcher's own refusals); says what it did on out, what went
// wrong on err.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace library
