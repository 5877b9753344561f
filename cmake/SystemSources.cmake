# SPDX-License-Identifier: GPL-3.0-or-later
# frasalinda_system_sources(<target> <stem>...): adds to the target, for each
# stem (a path from the current source folder without its system part), the
# implementation file of the system built for: <stem>Windows.cpp on Windows;
# <stem>Linux.cpp on Linux where there is one, else <stem>Posix.cpp; on another
# POSIX system <stem>Posix.cpp. A system with no file of its own stops the
# configure, so that a port finds at once which files it has to write.
function(frasalinda_system_sources target)
  if(WIN32)
    set(systems Windows)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(systems Linux Posix)
  elseif(UNIX)
    set(systems Posix)
  else()
    message(FATAL_ERROR "There are implementation files for Windows, Linux and POSIX systems only, "
                        "not for ${CMAKE_SYSTEM_NAME}")
  endif()
  foreach(stem ${ARGN})
    set(chosen)
    foreach(system ${systems})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${stem}${system}.cpp)
        set(chosen ${stem}${system}.cpp)
        break()
      endif()
    endforeach()
    if(NOT chosen)
      string(REPLACE ";" "," looked "${systems}")
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${stem}: no implementation file for "
                          "${CMAKE_SYSTEM_NAME} (looked for ${stem}{${looked}}.cpp)")
    endif()
    target_sources(${target} PRIVATE ${chosen})
  endforeach()
endfunction()
