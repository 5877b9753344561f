// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/LibraryTool.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Paths are taken as the bytes they are: Qt's own list of arguments
    // decodes them, and a name that is not UTF-8 would not survive it.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = library::run(arguments, out, err);
    out.flush();
    err.flush();
    return status;
}
