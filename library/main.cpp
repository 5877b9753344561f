// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/LibraryTool.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int status = library::run(arguments, out, err);
    out.flush();
    err.flush();
    return status;
}
