// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors/ErrorReporter.h"

#include "platform/Numbers.h"
#include "platform/ProgramEnd.h"
#include "platform/widgets/MessageBox.h"

#include <cstdio>

namespace errors {

namespace {

bool reporting = false;
ReportTo reportTo = ReportTo::Box;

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

void setReportTo(ReportTo where) {
    reportTo = where;
}

void control_errores(const platform::Integer& number) {
    const OpenReport open;
    if (reportTo == ReportTo::StandardError) {
        QString text = messageFor(number);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        const QString line = QStringLiteral("frasalinda: error ") +
                             platform::numberToText(number.value()) + QStringLiteral(": ") + text +
                             QLatin1Char('\n');
        std::fputs(line.toLocal8Bit().constData(), stderr);
    } else {
        platform::showMessage(messageFor(number), ErrorTitle);
    }
    platform::endProgram(1);
}

} // namespace errors
