#include "platform/WidgetText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace platform {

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
    // them and separates the lines with paragraph separators.
    QString text = box.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return fromWidgetText(text);
}

void setBoxText(QPlainTextEdit& box, const QString& text) { box.setPlainText(toWidgetText(text)); }

} // namespace platform
