# Helpers for the subsystem libraries.
#
# corvala_engine_library(name SOURCES...) makes a static library that must stay free of Qt:
# its sources may not include a Qt header and nothing it links (directly or through other
# targets) may be a Qt library. Both are checked at configure time and fail the build.
#
# corvala_qt_library(name SOURCES...) makes a static library on the Qt side (AUTOMOC on).

set_property(GLOBAL PROPERTY CORVALA_ENGINE_TARGETS "")

function(corvala_engine_library name)
  add_library(${name} STATIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY CORVALA_ENGINE_TARGETS ${name})
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE)
    if(EXISTS ${path})
      file(STRINGS ${path} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt6/|Qt[A-Z][a-zA-Z]*/)")
      if(qt_includes)
        message(FATAL_ERROR "Engine library ${name} must not include Qt: ${src}: ${qt_includes}")
      endif()
    endif()
  endforeach()
endfunction()

function(corvala_qt_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()

# Walks the link graph of every engine library and fails when a Qt target or library appears.
function(_corvala_collect_links target out_var)
  set(seen ${${out_var}})
  if(target IN_LIST seen)
    return()
  endif()
  list(APPEND seen ${target})
  if(TARGET ${target})
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs ilibs)
      if(lib AND NOT lib MATCHES "NOTFOUND$")
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        _corvala_collect_links(${lib} seen)
      endif()
    endforeach()
  endif()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

function(corvala_check_engines_free_of_qt)
  get_property(engines GLOBAL PROPERTY CORVALA_ENGINE_TARGETS)
  foreach(t IN LISTS engines)
    set(all "")
    _corvala_collect_links(${t} all)
    foreach(lib IN LISTS all)
      if(lib MATCHES "^Qt[0-9]*::" OR lib MATCHES "[Qq]t6")
        message(FATAL_ERROR "Engine library ${t} must not link Qt (found ${lib})")
      endif()
    endforeach()
  endforeach()
endfunction()

# corvala_forbid_includes(target FOLDER...) makes the build of target fail while one of the
# files of its source folder includes a header of one of the FOLDERs (a higher layer). The check
# runs again whenever one of the target's sources changes.
function(corvala_forbid_includes target)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  list(JOIN ARGN "|" forbidden)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} "-DFORBIDDEN=${forbidden}" -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    COMMENT "Checking that ${target} includes nothing of ${ARGN}" VERBATIM)
  add_custom_target(${target}_layer_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer_check)
endfunction()
