// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace signature {

inline const QString SignatureFileName = QStringLiteral("\\firma.txt");
inline const QString Separator = QString(48, QLatin1Char('-'));
inline const QString CreditLine =
    QString::fromUtf8("Frasalinda © Ve-LoRu - una cita distinta cada día");

// Replaces firma.txt: the signature text, a separator, the quote, a separator
// and the credit line, each written as a line.
void writeSignature(const QString& path, const QString& style, const QString& quote);

} // namespace signature
