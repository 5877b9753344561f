# SPDX-License-Identifier: GPL-3.0-or-later
# frasalinda_window_library(<name> <sources...>): a static library holding a
# window made from a Qt Designer form. The window's header includes the form
# that AUTOUIC generates (ui_<Form>.h), so everything that includes the header
# needs the generated include folder too: it is exported here, per
# configuration under multi-configuration generators.
function(frasalinda_window_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOUIC ON AUTOMOC ON)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen)
  set_target_properties(${name} PROPERTIES AUTOGEN_BUILD_DIR ${generated})
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    target_include_directories(${name} INTERFACE ${generated}/include_$<CONFIG>)
  else()
    target_include_directories(${name} INTERFACE ${generated}/include)
  endif()
  target_link_libraries(${name} PUBLIC Qt6::Widgets)
endfunction()
