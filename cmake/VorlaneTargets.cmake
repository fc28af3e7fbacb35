# SPDX-License-Identifier: GPL-3.0-or-later
# vorlane_library(NAME SOURCES... [DEPENDS targets...])
#   One static library a folder, named vorlane_NAME with the alias vorlane::NAME. Sources include
#   each other as "folder/file.h" from the top of the tree.
function(vorlane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(vorlane_${name} STATIC ${ARG_SOURCES})
  add_library(vorlane::${name} ALIAS vorlane_${name})
  target_include_directories(vorlane_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(vorlane_${name} PUBLIC ${ARG_DEPENDS})
  vorlane_warnings(vorlane_${name})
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
