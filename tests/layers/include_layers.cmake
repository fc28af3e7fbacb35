# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DBUILD_DIR=... -DROWS=target:header:outcome;... -P include_layers.cmake
# Builds each row's target: a row that "fails" must fail on its header alone, not found, and a
# row that "builds" must build, which shows the failures come from the layers and nothing else.
set(wrong "")
foreach(row IN LISTS ROWS)
  string(REPLACE ":" ";" row "${row}")
  list(GET row 0 target)
  list(GET row 1 header)
  list(GET row 2 outcome)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCH "${header}(: No such file|' file not found)" not_found "${output}")
  if(outcome STREQUAL "fails" AND (status EQUAL 0 OR NOT not_found))
    string(APPEND wrong "${target}: ${header} should not be found, but:\n${output}\n")
  elseif(outcome STREQUAL "builds" AND NOT status EQUAL 0)
    string(APPEND wrong "${target}: ${header} should build, but:\n${output}\n")
  else()
    message(STATUS "${target}: ${outcome}, as it should")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "${wrong}")
endif()
