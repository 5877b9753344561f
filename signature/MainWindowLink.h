// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Integer.h"

namespace signature {

// What the configuration window calls on the main window when the user accepts.
class MainWindowLink {
public:
    virtual void reconfigurar(const platform::Integer& intervalo) = 0;
    virtual void firmar() = 0;

protected:
    ~MainWindowLink() = default;
};

} // namespace signature
