// SPDX-License-Identifier: GPL-3.0-or-later
#include "signature/StyleStore.h"

#include "platform/Integer.h"
#include "platform/TextChannel.h"

#include <QStringList>

using platform::Integer;
using platform::TextChannel;

namespace signature {

// Reads the file twice. Channel 1 only counts lines, then channel 2 reads that many, so the list
// can be reserved to its final size.
QString loadStyle(const QString& path) {
    Integer count = 0;
    {
        TextChannel counting(1, path, TextChannel::Mode::Input);
        while (!counting.atEnd()) {
            counting.readLine();
            ++count;
        }
        counting.close();
    }
    // A file that lost lines since the count fails here with error 62.
    QStringList lines;
    lines.reserve(count.value());
    TextChannel reading(2, path, TextChannel::Mode::Input);
    for (int i = 0; i < count.value(); ++i)
        lines.append(reading.readLine());
    reading.close();

    // Every line gets CR LF, the last one included: a file with lines "a" and "b" gives
    // "a\r\nb\r\n", and an empty file gives a count of 0 and an empty text.
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

void saveStyle(const QString& path, const QString& text) {
    const QStringView lines = QStringView(text);
    TextChannel file(1, path, TextChannel::Mode::Output);
    // One trailing CR LF is dropped because writeLine ends the line itself: "a\r\nb\r\n" is
    // written as "a\r\nb" plus that line end, so nothing grows.
    file.writeLine(text.endsWith(QLatin1String("\r\n")) ? lines.chopped(2) : lines);
    file.close();
}

} // namespace signature
