// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// sign.vlr, where the signature text is kept between runs: one line of the
// file for each line of the text.
namespace signature {

inline const QString StyleFileName = QStringLiteral("\\sign.vlr");

// Every line of the file followed by CR LF; an empty file gives the empty
// text. More than 32767 lines is error 6.
QString loadStyle(const QString& path);

// The text as the file's lines. A text that already ends its last line is
// written as it stands, so a loaded signature saves back byte for byte and
// repeated saves do not grow it.
void saveStyle(const QString& path, const QString& text);

} // namespace signature
