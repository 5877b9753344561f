// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ClaimReport.h"
#include "app/Fr1.h"
#include "app/Headless.h"
#include "app/TrayIcon.h"
#include "errors/ErrorReporter.h"
#include "errors/Guarded.h"
#include "platform/CodePage.h"
#include "platform/SingleInstance.h"
#include "platform/widgets/WindowActivation.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <optional>

namespace {

// What the running program did, in the words the later start prints.
const char* handedOver(platform::Activation answer) {
    switch (answer) {
    case platform::Activation::Raised:
        break;
    case platform::Activation::AskedForAttention:
        return "its window could not take the focus and asked for attention";
    case platform::Activation::NotShown:
        return "its window is not on the screen yet";
    case platform::Activation::Windowless:
        return "it runs without a window";
    }
    return "its window was brought to the front";
}

} // namespace

int main(int argc, char* argv[]) {
    QString problem;
    if (!platform::CodePage::configureFromEnvironment(&problem)) {
        std::fprintf(stderr, "frasalinda: %s\n", qPrintable(problem));
        return 2;
    }
    // No window, no display: nothing of the widgets is started.
    if (Headless::requested(argc, argv))
        return Headless::run(argc, argv);
    // Read before Qt starts: its X11 plugin takes DESKTOP_STARTUP_ID out of
    // the environment for the program's own first window.
    const QByteArray token = platform::launchToken();
    QApplication application(argc, argv);
    // Lets the desktop match the running window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(FRASALINDA_APP_ID));

    // Before anything is read or written: two programs in one folder would
    // overwrite each other's firma.txt every minute.
    Fr1* running = nullptr;
    std::optional<TrayIcon> tray;
    platform::SingleInstance instance;
    const QString folder = QDir::currentPath();
    const platform::SingleInstance::Claim claim =
        instance.claim(folder, token, [&running, &tray](platform::SingleInstance::Request request) {
            // A window put away in the notification area comes out for it; the
            // activation does the rest, with the new start's token.
            if (tray && running && running->isHidden() && !errors::reportOpen())
                running->show();
            platform::activate(running, request.token, request.reply);
        });
    const QByteArray handed = "; " + QByteArray(handedOver(instance.answer()));
    if (const std::optional<int> status = reportClaim(claim, instance, handed.constData()))
        return *status;

    Fr1 window;
    running = &window;
    // Only the unguarded start-up steps can fail through here.
    errors::guarded([&] { window.load(); });
    // The icon follows the notification areas from now on; with none, the
    // window is as it always was.
    tray.emplace(window);
    // Any other argument is left alone, as it always was.
    const bool startInTray =
        QCoreApplication::arguments().mid(1).contains(QStringLiteral("--tray"));
    if (startInTray)
        tray->startAway();
    else
        window.show();
    return application.exec();
}
