// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemCodePage.h"

#include <windows.h>

namespace platform {

// The system's ANSI code page: Windows-1252 on Western systems, UTF-8 where the
// system has been switched to it. The program knows no other page, and its
// texts are Spanish: any other system code page is taken as Windows-1252.
CodePage::Kind systemCodePage() {
    return GetACP() == CP_UTF8 ? CodePage::Kind::Utf8 : CodePage::Kind::Windows1252;
}

} // namespace platform
