// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SingleInstance.h"

#include <optional>

// Tells the user, on standard error, what a start found in its data folder:
// the status it ends with, or nothing when it goes on. `handed` follows
// "already running in FOLDER" when the program there answered.
std::optional<int> reportClaim(platform::SingleInstance::Claim claim,
                               const platform::SingleInstance& instance, const char* handed);
