// SPDX-License-Identifier: GPL-3.0-or-later
#include "Panels.h"

// Windows' notification area is the taskbar's: no bus, no panels to drive.
struct Panels::State {};

Panels::Panels() = default;
Panels::~Panels() = default;
bool Panels::start() {
    return false;
}
bool Panels::available() const {
    return false;
}
void Panels::open(int, bool) {}
void Panels::close(int) {}
void Panels::setHost(int, bool) {}
bool Panels::holds(int) const {
    return false;
}
