// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Activation.h"

namespace platform {

bool activationFrom(char value, Activation* activation) {
    // Any byte outside these four returns false and leaves *activation as it was.
    for (const Activation known : {Activation::Raised, Activation::AskedForAttention,
                                   Activation::NotShown, Activation::Windowless}) {
        if (value == static_cast<char>(known)) {
            *activation = known;
            return true;
        }
    }
    return false;
}

QByteArray launchToken() {
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    // An empty XDG_ACTIVATION_TOKEN counts as unset, so DESKTOP_STARTUP_ID is tried next.
    return token.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : token;
}

} // namespace platform
