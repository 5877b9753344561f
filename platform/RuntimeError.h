// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>

namespace platform {

// The run time's error numbers that the program names or produces.
enum ErrorNumber : int {
    ProgramFileMissing = 2,
    Overflow = 6,
    OutOfMemory = 7,
    FileNotFound = 53,
    FileAlreadyOpen = 55,
    DeviceIOError = 57,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    BadFileName = 64,
    TooManyFiles = 67,
    PermissionDenied = 70,
    DeviceUnavailable = 71,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// Every failure of a run-time service is this one exception, carrying its number;
// guarded routines turn it into the error report.
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(int number) noexcept : number_(number) {}
    int number() const noexcept { return number_; }
    const char* what() const noexcept override { return "run-time error"; }

private:
    int number_;
};

} // namespace platform
