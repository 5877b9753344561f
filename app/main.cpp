#include "app/Fr1.h"
#include "errors/ErrorReporter.h"
#include "platform/CodePage.h"
#include "platform/RuntimeError.h"

#include <QApplication>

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
    Fr1 window;
    try {
        window.load();
    } catch (const platform::RuntimeError& error) {
        // Only the unguarded start-up steps can get here.
        errors::control_errores(platform::Integer(static_cast<std::int16_t>(error.number())));
    }
    window.show();
    return application.exec();
}
