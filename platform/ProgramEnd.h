// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// The end of the process, which a test cannot let happen: it installs its own
// and removes it with nullptr; the real end is the default.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    // Must not return.
    [[noreturn]] virtual void end(int status) = 0;
};
void setProgramEnd(ProgramEnd* programEnd);

// Ends the process at once: no window is closed and no handler runs.
[[noreturn]] void endProgram(int status);

} // namespace platform
