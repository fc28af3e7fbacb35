# SPDX-License-Identifier: GPL-3.0-or-later
# The tests' GoogleTest, found once for every folder's tests: the machine's for a native build;
# built from Debian's googletest sources for a cross build, so the same tests run under Wine.
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)  # googletest 1.12 and later define it themselves
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

# vorlane_test(NAME SOURCES... [LIBRARIES targets...] [PROGRAM name] [MAIN target|NONE]
#              [WRAPPER command...] [ARGS words...] [TIMEOUT seconds] [ENVIRONMENT vars...]
#              [RESOURCE_LOCK name] [FIXTURE name])
#   One test program over the test support, GoogleTest and LIBRARIES, run by CTest as the test
#   NAME. The program is called NAME too, or PROGRAM. MAIN is the library giving main()
#   (GoogleTest's by default); NONE links no GoogleTest, for a program with a main of its own
#   (one that runs GoogleTest itself lists GTest::gtest in LIBRARIES). WRAPPER runs the program:
#   `WRAPPER ${DBUS_RUN_SESSION} --` puts it on a bus of its own. Further runs of the same
#   program (another scale, another Wine prefix) are vorlane_test_run.
function(vorlane_test name)
  cmake_parse_arguments(ARG "" "PROGRAM;MAIN;TIMEOUT;RESOURCE_LOCK;FIXTURE"
                        "SOURCES;LIBRARIES;WRAPPER;ARGS;ENVIRONMENT" ${ARGN})
  set(program ${name})
  if(ARG_PROGRAM)
    set(program ${ARG_PROGRAM})
  endif()
  vorlane_test_program(${program} SOURCES ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS}
                       LIBRARIES ${ARG_LIBRARIES} MAIN ${ARG_MAIN})
  set(run_options "")
  foreach(option TIMEOUT RESOURCE_LOCK FIXTURE)
    if(ARG_${option})
      list(APPEND run_options ${option} ${ARG_${option}})
    endif()
  endforeach()
  vorlane_test_run(${name} PROGRAM ${program} WRAPPER ${ARG_WRAPPER} ARGS ${ARG_ARGS}
                   ENVIRONMENT ${ARG_ENVIRONMENT} ${run_options})
endfunction()

# vorlane_test_program(NAME SOURCES... [LIBRARIES targets...] [MAIN target|NONE]): a test
# program without a test of its own, for vorlane_test_run or a script that drives it.
function(vorlane_test_program name)
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBRARIES" ${ARGN})
  set(main GTest::gtest GTest::gtest_main)
  if(ARG_MAIN STREQUAL "NONE")
    set(main "")
  elseif(ARG_MAIN)
    set(main GTest::gtest ${ARG_MAIN})
  endif()
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} vorlane::test_support ${main})
  vorlane_warnings(${name})
endfunction()

# vorlane_test_run(NAME PROGRAM program [WRAPPER command...] [ARGS words...] [TIMEOUT seconds]
#                  [ENVIRONMENT vars...] [RESOURCE_LOCK name] [FIXTURE name])
#   The test NAME: PROGRAM run with ARGS, under WRAPPER if given. A Windows program runs under
#   Wine in the session the Windows tests share (the fixture wine_session, or FIXTURE).
function(vorlane_test_run name)
  cmake_parse_arguments(ARG "" "PROGRAM;TIMEOUT;RESOURCE_LOCK;FIXTURE"
                        "WRAPPER;ARGS;ENVIRONMENT" ${ARGN})
  if(ARG_WRAPPER)
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${ARG_PROGRAM}> ${ARG_ARGS})
  else()  # the program's own name, so that a cross build runs it through the toolchain's emulator
    add_test(NAME ${name} COMMAND ${ARG_PROGRAM} ${ARG_ARGS})
  endif()
  if(ARG_FIXTURE)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURE})
  elseif(CMAKE_CROSSCOMPILING)  # under Wine, in the session the Windows tests share
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session)
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
