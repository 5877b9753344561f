// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The text a multi-line text box gives back (platform::boxText) after it was
// given this one (platform::setBoxText): every line break, whatever its form
// (CR LF, CR or LF alone, a line or paragraph separator, Qt's frame marks),
// comes back as CR LF; everything else as it was. firma.txt is written from
// the boxes, so what writes it without them writes the same bytes through this.
QString textThroughBox(const QString& text);

} // namespace platform
