# What a shared library or module exports is exactly what its headers mark
# with one macro: exportmap (tools/) writes a version script from the
# headers, and the target links with it, again whenever a header changes.
# Everything else stays hidden, the C++ inside included.
#
#   vq_export_map(<target> <MACRO> <header>...)
#
# The script is <target>.map in the current binary folder.
include_guard(GLOBAL)

function(vq_export_map target macro)
  if(NOT ARGN)
    message(FATAL_ERROR "vq_export_map(${target}): no header names the exported functions")
  endif()
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  add_custom_command(OUTPUT ${map}
    COMMAND exportmap ${macro} ${map} ${ARGN}
    DEPENDS exportmap ${ARGN}
    COMMENT "Writing the export map of ${target}"
    VERBATIM)
  add_custom_target(${target}_map DEPENDS ${map})
  add_dependencies(${target} ${target}_map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
