// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Utf8.h"

namespace platform {

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int continuation;
        // Only four leads narrow the second byte. E0 needs A0 to BF, so E0 80 80, an overlong
        // U+0000, fails. ED stops at 9F, so ED A0 80, the surrogate U+D800, fails. F0 and F4
        // narrow it in the same way for four-byte forms.
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return false; // a continuation byte first, C0, C1 or F5 and above
        }
        // The sequence needs continuation + 1 bytes from p: a lone C3 as the last byte leaves end
        // - p at 1, not above 1, so it fails.
        if (end - p <= continuation)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= continuation; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += continuation + 1;
    }
    return true;
}

QString escapedUtf8(QByteArrayView bytes) {
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // Zero marks a byte that never starts a sequence: continuation bytes 80 to BF, C0, C1, and
        // F5 to FF.
        const qsizetype length = lead < 0x80   ? 1
                                 : lead < 0xC2 ? 0
                                 : lead < 0xE0 ? 2
                                 : lead < 0xF0 ? 3
                                 : lead < 0xF5 ? 4
                                               : 0;
        // The slice is clamped at the end, so a sequence cut short comes out shorter than length
        // and is escaped. Only its lead byte is escaped; the bytes after it are looked at again,
        // so E2 41 gives \xE2 then A.
        const QByteArrayView sequence = bytes.sliced(i, qMin(length, bytes.size() - i));
        if (length > 0 && sequence.size() == length && isValidUtf8(sequence)) {
            text += QString::fromUtf8(sequence);
            i += length;
        } else {
            text += QStringLiteral("\\x") +
                    QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return text;
}

} // namespace platform
