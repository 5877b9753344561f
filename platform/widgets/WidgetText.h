// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPlainTextEdit;

namespace platform {

// The one place where text crosses the widget boundary: widgets keep line
// breaks as "\n", the program's routines see CR LF.
QString toWidgetText(const QString& text);
QString fromWidgetText(const QString& text);

// The whole text of a multi-line box as the program sees it, every character
// kept (no-break spaces included), and its replacement.
QString boxText(const QPlainTextEdit& box);
void setBoxText(QPlainTextEdit& box, const QString& text);

} // namespace platform
