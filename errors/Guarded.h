// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/ErrorReporter.h"
#include "platform/RuntimeError.h"

#include <cstdint>
#include <new>

namespace errors {

// A routine's error trap: any run-time error in the body is reported, and the
// report ends the program, so nothing after the failing statement runs.
template <typename Body> void guarded(Body&& body) {
    try {
        body();
    } catch (const platform::RuntimeError& error) {
        control_errores(platform::Integer(static_cast<std::int16_t>(error.number())));
    } catch (const std::bad_alloc&) {
        control_errores(platform::Integer(platform::OutOfMemory));
    }
}

} // namespace errors
