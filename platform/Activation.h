// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace platform {

// What the running program's window did when a later start asked it to come
// to the front; the later start says exactly this and no more. The values are
// what travels between the two programs.
enum class Activation : char {
    Raised = 'R',            // it has the focus now
    AskedForAttention = 'A', // the desktop did not give it the focus; it asked for attention
    NotShown = 'S',          // it is not on the screen yet: nothing to bring forward
    Windowless = 'W',        // it runs without a window (frasalinda --sin-ventana)
};

// Activation from its travelling value; false for a value that is none.
bool activationFrom(char value, Activation* activation);

// The token whoever started this program gave it to take the focus with:
// XDG_ACTIVATION_TOKEN (Wayland), else DESKTOP_STARTUP_ID (X11); empty when
// neither is set.
QByteArray launchToken();

} // namespace platform
