# What makes the test builds quicker to compile and link. On a machine without a compiler cache
# the first `make test` is mostly compiling: the plain build's tests, then the tree twice more under
# the sanitizers. Nothing here changes the code quenda is made of: its optimisation, hardening and
# runtime stay as they are. Included before any target, so that every target and every check sees
# it; quenda_build_speed_all() then treats each target by its kind, once all are defined.

option(QUENDA_PRECOMPILED_HEADERS "Precompile the test framework's and the JSON library's headers for the test code" ON)

find_program(QUENDA_LLD NAMES ld.lld)

# Line tables and function names, enough for the sanitizers' reports and a backtrace to name
# function, file and line; no descriptions of local variables and types, which only a debugger
# reads, and which were a quarter of each unit's compile time. The package strips them anyway.
# A Release build has no debug information at all and stays so.
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  add_compile_options(-g1)
endif()

if(QUENDA_SANITIZE OR QUENDA_SANITIZE_THREAD)
  # lld links the sanitized test programs in half the time the default linker takes.
  # Set as a linker flag rather than a target option, so the link checks see the same linker.
  if(QUENDA_LLD)
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fuse-ld=lld")
  endif()
endif()

# The test programs' own code (test files and their helpers; quenda_test_support passes it on)
# is compiled for debugging rather than speed in the optimized builds: -O2 was a third of each
# test file's compile time, and the tests spend theirs in the code under test, which stays at -O2
# as shipped. -Og rather than -O0, so that headers which check for optimization compile the same.
add_library(quenda_test_code INTERFACE)
target_compile_options(quenda_test_code INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Og>)

# The headers that nearly every unit of test code parses: compiled once for the test support
# library and reused by every program that links it (all have the same flags, which the reuse
# needs; GCC falls back to the plain headers, with a warning, when they differ).
set(QUENDA_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <httplib.h> <fmt/format.h>
  <algorithm> <chrono> <filesystem> <fstream> <functional> <future> <map> <memory> <optional>
  <regex> <set> <sstream> <string> <thread> <vector>)

function(quenda_build_speed_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()

  if(QUENDA_PRECOMPILED_HEADERS AND TARGET quenda_test_support)
    if(target STREQUAL "quenda_test_support")
      target_precompile_headers(${target} PRIVATE ${QUENDA_TEST_PRECOMPILED_HEADERS})
    elseif("quenda_test_support" IN_LIST links)
      target_precompile_headers(${target} REUSE_FROM quenda_test_support)
    endif()
    if(target STREQUAL "quenda_test_support" OR "quenda_test_support" IN_LIST links)
      # CMake includes the header with -include; ccache can only cache such units with this flag
      # (and CCACHE_SLOPPINESS=pch_defines,time_macros, which the Makefile sets).
      target_compile_options(${target} PRIVATE -fpch-preprocess)
    endif()
  endif()

  # The sandbox's programs and the fuzz targets' replays are scaffolding of the tests, compiled as
  # the test code is (-O2 was a third of their compile time). The fuzzing build keeps them at -O2.
  get_target_property(dir ${target} SOURCE_DIR)
  if(QUENDA_TESTS AND NOT QUENDA_FUZZ AND dir MATCHES "^${PROJECT_SOURCE_DIR}/(sandbox|fuzz)(/|$)")
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
  endif()

  # The plain build links its test programs, fuzz replays and sandbox programs with lld as the
  # sanitizer builds do; the programs people run (quenda_program_link) keep the default linker,
  # whose packed relocations they are linked with.
  if(type STREQUAL "EXECUTABLE" AND QUENDA_LLD AND QUENDA_TESTS AND NOT "quenda_program_link" IN_LIST links
     AND NOT (QUENDA_SANITIZE OR QUENDA_SANITIZE_THREAD))
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# Every target defined in dir and the folders below it.
function(quenda_build_speed_all dir)
  quenda_targets_below(${dir} targets)
  foreach(target IN LISTS targets)
    quenda_build_speed_target(${target})
  endforeach()
endfunction()
