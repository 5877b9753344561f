// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ClaimReport.h"

#include "platform/CurrentFolder.h"

#include <cstdio>

// Maps each claim to an outcome: First and Unguarded return nothing, so the start goes on
// (Unguarded after a warning naming the folder and the instance's problem). Handed and Unanswered
// print one line and return status 0, so a later start ends without error.
std::optional<int> reportClaim(platform::SingleInstance::Claim claim,
                               const platform::SingleInstance& instance, const char* handed) {
    // Converted once to the local encoding, for whichever message is printed.
    const QByteArray where = platform::currentFolderShown().toLocal8Bit();
    switch (claim) {
    case platform::SingleInstance::Claim::First:
        break;
    case platform::SingleInstance::Claim::Handed:
        std::fprintf(stderr, "frasalinda: already running in %s%s\n", where.constData(), handed);
        return 0;
    case platform::SingleInstance::Claim::Unanswered:
        std::fprintf(stderr, "frasalinda: already running in %s, but it did not answer\n",
                     where.constData());
        return 0;
    case platform::SingleInstance::Claim::Unguarded:
        std::fprintf(stderr, "frasalinda: cannot make sure no other copy runs in %s (%s)\n",
                     where.constData(), qPrintable(instance.problem()));
        break;
    }
    return std::nullopt;
}
