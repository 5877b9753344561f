// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The family of the program's small interface font on this system; each
// system has its own implementation file.
QString interfaceFontFamily();

} // namespace platform
