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

# vorlane_test(NAME SOURCES...): one test program over the test support and GoogleTest's main,
# run by CTest as one test.
function(vorlane_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vorlane::test_support GTest::gtest_main)
  vorlane_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(CMAKE_CROSSCOMPILING)  # under Wine, in the session the Windows tests share
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session)
  endif()
endfunction()
