// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BoxText.h"

namespace platform {

namespace {

bool breaksLine(QChar c) {
    // What Qt's text document starts a new block at, and the line separator,
    // which the box's text turns into a line break.
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0xFDD0: // Qt's beginning of a frame
    case 0xFDD1: // Qt's end of a frame
        return true;
    default:
        return false;
    }
}

} // namespace

QString textThroughBox(const QString& text) {
    // Two steps, as the text goes in: CR LF becomes the widgets' LF, and the
    // document then takes a CR LF that this leaves (from CR CR LF) for one break.
    QString widgetText = text;
    widgetText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString kept;
    kept.reserve(widgetText.size() + widgetText.size() / 8);
    for (qsizetype i = 0; i < widgetText.size(); ++i) {
        const QChar c = widgetText.at(i);
        if (!breaksLine(c)) {
            kept.append(c);
            continue;
        }
        if (c == u'\r' && i + 1 < widgetText.size() && widgetText.at(i + 1) == u'\n')
            ++i;
        kept.append(QLatin1String("\r\n"));
    }
    return kept;
}

} // namespace platform
