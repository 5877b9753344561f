// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Fr1.h"
#include "errors/Guarded.h"
#include "platform/CodePage.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[]) {
    QString problem;
    if (!platform::CodePage::configureFromEnvironment(&problem)) {
        std::fprintf(stderr, "frasalinda: %s\n", qPrintable(problem));
        return 2;
    }
    QApplication application(argc, argv);
    // Lets the desktop match the running window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(FRASALINDA_APP_ID));

    // Before anything is read or written: two programs in one folder would
    // overwrite each other's firma.txt every minute.
    Fr1* running = nullptr;
    platform::SingleInstance instance;
    const QString folder = QDir::currentPath();
    switch (instance.claim(folder, [&running] {
        if (running)
            running->bringToFront();
    })) {
    case platform::SingleInstance::Claim::First:
        break;
    case platform::SingleInstance::Claim::Handed:
        std::fprintf(stderr,
                     "frasalinda: already running in %s; its window was brought to the front\n",
                     qPrintable(QDir::toNativeSeparators(folder)));
        return 0;
    case platform::SingleInstance::Claim::Unanswered:
        std::fprintf(stderr, "frasalinda: already running in %s, but it did not answer\n",
                     qPrintable(QDir::toNativeSeparators(folder)));
        return 0;
    case platform::SingleInstance::Claim::Unguarded:
        std::fprintf(stderr, "frasalinda: cannot make sure no other copy runs in %s (%s)\n",
                     qPrintable(QDir::toNativeSeparators(folder)), qPrintable(instance.problem()));
        break;
    }

    Fr1 window;
    running = &window;
    // Only the unguarded start-up steps can fail through here.
    errors::guarded([&] { window.load(); });
    window.show();
    return application.exec();
}
