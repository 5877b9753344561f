# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix-threads
# flavour, which has std::thread) against the static Qt for Windows that
# scripts/windows.sh builds into the user's cache:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# FRASALINDA_WINDOWS_QT (a cache or environment variable) names that Qt's
# prefix; by default it is the one scripts/windows.sh built last,
# ${XDG_CACHE_HOME:-~/.cache}/frasalinda/qt-windows. Debian's own moc, uic and
# rcc (qt6-base-dev-tools) serve as host tools. Test programs run under Wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(FRASALINDA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FRASALINDA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FRASALINDA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FRASALINDA_MINGW_TRIPLET}-windres)

if(NOT DEFINED FRASALINDA_WINDOWS_QT)
  if(DEFINED ENV{FRASALINDA_WINDOWS_QT})
    set(FRASALINDA_WINDOWS_QT "$ENV{FRASALINDA_WINDOWS_QT}")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(FRASALINDA_WINDOWS_QT "$ENV{XDG_CACHE_HOME}/frasalinda/qt-windows")
  else()
    set(FRASALINDA_WINDOWS_QT "$ENV{HOME}/.cache/frasalinda/qt-windows")
  endif()
endif()
# try_compile() projects read this file again and must see the same Qt.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FRASALINDA_WINDOWS_QT)

# Libraries, headers and CMake packages come from the mingw-w64 sysroot and
# that Qt only, never from the Linux host; programs (moc, wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${FRASALINDA_MINGW_TRIPLET})
if(FRASALINDA_WINDOWS_QT)
  # The default is a symbolic link; the Qt found through it records its real path.
  get_filename_component(FRASALINDA_WINDOWS_QT_REAL "${FRASALINDA_WINDOWS_QT}" REALPATH)
  if(NOT EXISTS "${FRASALINDA_WINDOWS_QT_REAL}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "No Qt for Windows in ${FRASALINDA_WINDOWS_QT}: "
                        "run scripts/windows.sh to build it, or set FRASALINDA_WINDOWS_QT.")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${FRASALINDA_WINDOWS_QT_REAL}")
  list(APPEND CMAKE_PREFIX_PATH "${FRASALINDA_WINDOWS_QT_REAL}")
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthreads, so that a program is one .exe that
# needs no DLL beside it; release builds are stripped.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")

# ctest (and add_custom_command on a built program) runs Windows programs
# through Wine; WINEDEBUG=-all keeps Wine's own notes out of test output.
find_program(FRASALINDA_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(FRASALINDA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all ${FRASALINDA_WINE})
endif()
