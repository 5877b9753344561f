// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemCodePage.h"

namespace platform {

// Linux and every Unix keep their text in UTF-8.
CodePage::Kind systemCodePage() {
    return CodePage::Kind::Utf8;
}

} // namespace platform
