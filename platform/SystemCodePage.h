// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CodePage.h"

namespace platform {

// The code page the running system's text files use; each system has its own
// implementation file.
CodePage::Kind systemCodePage();

} // namespace platform
