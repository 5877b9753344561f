# SPDX-License-Identifier: GPL-3.0-or-later
# frasalinda_export_headers(): gives every static library of the project an
# include folder of its own in the build tree, holding links to the headers
# the library lists, under their paths from the top of the sources
# ("platform/Integer.h"), and makes it the library's public include folder.
# A header is then reachable only from the library itself and from what links
# it: a widget header cannot be included by code that does not link widgets.
# Called once, at the end of the top CMakeLists.txt, when every library has
# all its sources.
function(_frasalinda_static_libraries directory out)
  set(found)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL STATIC_LIBRARY)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    _frasalinda_static_libraries(${subdirectory} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(frasalinda_export_headers)
  _frasalinda_static_libraries(${PROJECT_SOURCE_DIR} libraries)
  foreach(library ${libraries})
    set(root ${CMAKE_BINARY_DIR}/include/${library})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    get_target_property(sources ${library} SOURCES)
    get_target_property(directory ${library} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.h$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} NORMALIZE OUTPUT_VARIABLE header)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${header} NORMALIZE in_sources)
      if(NOT in_sources)
        continue()
      endif()
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
      cmake_path(GET name PARENT_PATH folder)
      file(MAKE_DIRECTORY ${root}/${folder})
      file(CREATE_LINK ${header} ${root}/${name} SYMBOLIC COPY_ON_ERROR)
    endforeach()
    target_include_directories(${library} PUBLIC ${root})
  endforeach()
endfunction()
