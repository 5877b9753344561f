// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/WidgetText.h"

#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace platform {

namespace {

// Qt wraps at word boundaries and cuts a word only when a line holds none, but
// to learn that it scans on to the next break opportunity for every line it
// cuts: the cost grows with the square of an unbroken run, and a quote of one
// unbroken megabyte froze the program for minutes. A run that long is cut
// anywhere in either mode, so such a text is wrapped anywhere, in linear time.
constexpr qsizetype LongestRunWrappedAtWords = 1000;

QTextOption::WrapMode wrapModeFor(const QString& widgetText) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, widgetText);
    qsizetype previous = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - previous > LongestRunWrappedAtWords)
            return QTextOption::WrapAnywhere;
        previous = at;
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

} // namespace

QString toWidgetText(const QString& text) {
    QString widget = text;
    widget.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return widget;
}

QString fromWidgetText(const QString& text) {
    QString program = text;
    program.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return program;
}

QString boxText(const QPlainTextEdit& box) {
    // toPlainText() would turn no-break spaces into spaces; the raw text keeps
    // them and separates the lines with paragraph separators. Shift+Enter types
    // a line separator: a line break all the same.
    QString text = box.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return fromWidgetText(text);
}

void setBoxText(QPlainTextEdit& box, const QString& text) {
    const QString widgetText = toWidgetText(text);
    // A change of mode lays out what the box holds: wrap anywhere before a
    // long run comes in, and go back to words only once it has gone.
    const QTextOption::WrapMode mode = wrapModeFor(widgetText);
    if (mode == QTextOption::WrapAnywhere)
        box.setWordWrapMode(mode);
    box.setPlainText(widgetText);
    box.setWordWrapMode(mode);
}

} // namespace platform
