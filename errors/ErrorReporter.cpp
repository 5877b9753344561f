// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors/ErrorReporter.h"

#include "platform/ProgramEnd.h"
#include "platform/widgets/MessageBox.h"

namespace errors {

namespace {

bool reporting = false;

// Down again only when a stand-in for the end of the program unwinds through
// the report; the real end never comes back.
struct OpenReport {
    OpenReport() { reporting = true; }
    ~OpenReport() { reporting = false; }
    OpenReport(const OpenReport&) = delete;
    OpenReport& operator=(const OpenReport&) = delete;
};

} // namespace

bool reportOpen() {
    return reporting;
}

void control_errores(const platform::Integer& number) {
    const OpenReport open;
    platform::showMessage(messageFor(number), ErrorTitle);
    platform::endProgram(1);
}

} // namespace errors
