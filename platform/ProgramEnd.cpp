// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

ProgramEnd* installedEnd = nullptr;

} // namespace

void setProgramEnd(ProgramEnd* programEnd) {
    installedEnd = programEnd;
}

void endProgram(int status) {
    if (installedEnd)
        installedEnd->end(status);
    std::fflush(nullptr);
    // No exit handlers and no static destructors: nothing of the program runs after this.
    std::_Exit(status);
}

} // namespace platform
