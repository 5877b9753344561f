// SPDX-License-Identifier: GPL-3.0-or-later
#include "signature/SignatureFile.h"

#include "platform/TextChannel.h"

namespace signature {

// The style goes out as one writeLine. A style ending in CR LF, as loadStyle returns it, therefore
// leaves an empty line before the first separator.
void writeSignature(const QString& path, const QString& style, const QString& quote) {
    platform::TextChannel file(1, path, platform::TextChannel::Mode::Output);
    file.writeLine(style);
    file.writeLine(Separator);
    file.writeLine(quote);
    file.writeLine(Separator);
    file.writeLine(CreditLine);
    file.close();
}

} // namespace signature
