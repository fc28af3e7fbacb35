# SPDX-License-Identifier: GPL-3.0-or-later
# vorlane_library(NAME SOURCES... [DEPENDS targets...])
#   One static library a folder, named vorlane_NAME with the alias vorlane::NAME. Sources include
#   each other as "folder/file.h" from the top of the tree, but a library sees only its own folder
#   and those of the libraries it depends on: its include folder holds one link, to its own
#   folder, and the others come with its DEPENDS. So a core file that includes
#   "panel/form.h" fails to build (tests/layers checks that it does).
function(vorlane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(vorlane_${name} STATIC ${ARG_SOURCES})
  add_library(vorlane::${name} ALIAS vorlane_${name})
  vorlane_own_folder(vorlane_${name} PUBLIC)
  target_link_libraries(vorlane_${name} PUBLIC ${ARG_DEPENDS})
  vorlane_warnings(vorlane_${name})
endfunction()

# vorlane_own_folder(TARGET PUBLIC|PRIVATE): TARGET sees its own folder as "folder/file.h", through
# an include folder, build/include/TARGET, that holds one link to it. A program whose folder has
# headers of its own and no library uses it PRIVATE.
function(vorlane_own_folder target scope)
  set(include_root "${PROJECT_BINARY_DIR}/include/${target}")
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(parent "${include_root}/${folder}" DIRECTORY)
  # Made anew each time: a link left from an older tree must not lead into the sources.
  file(REMOVE_RECURSE "${include_root}")
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${include_root}/${folder}" SYMBOLIC)
  target_include_directories(${target} ${scope} "${include_root}")
endfunction()

# C++20 and the warnings we keep clean, per target.
function(vorlane_warnings target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast)
  endif()
endfunction()
