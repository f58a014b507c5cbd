# Shared build settings of every target of the project.

function(kestrin_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual -Wformat=2
    -Wno-format-nonliteral)
  if(KESTRIN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The units of a library are compiled together, all of them as one (a unity build): the
# headers they share (the framework's, the standard library's, the records', nlohmann-json's)
# are parsed and their templates generated once per library rather than once per unit or
# batch. Helpers private to a unit therefore have names of their own within their library, and
# a helper that several units need is one shared function.
function(kestrin_unity_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
endfunction()

# A deliverable shared library: only what carries the library's export macro is visible.
function(kestrin_deliverable_library target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  kestrin_target_defaults(${target})
endfunction()

# How much debug information the units carry: "full" (-g: also the variables and types a
# debugger shows, as the debug preset builds) or "lines" (-g1: the functions, files and lines that
# every stack of a failing test, a sanitizer's report or a backtrace names). The presets that CI
# runs take lines, which compiles in two thirds of the time and links lighter.
set(KESTRIN_DEBUG_INFO "full" CACHE STRING "Debug information of the units: full or lines")
set_property(CACHE KESTRIN_DEBUG_INFO PROPERTY STRINGS full lines)
if(KESTRIN_DEBUG_INFO STREQUAL "lines")
  add_compile_options(-g1)
elseif(NOT KESTRIN_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "KESTRIN_DEBUG_INFO is full or lines, not '${KESTRIN_DEBUG_INFO}'")
endif()

# Every program and library is linked by lld where the compiler can use it: it links the test
# programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KESTRIN_LINKER_LLD)
if(KESTRIN_LINKER_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# A deliverable library names every symbol it needs, except in the fuzz build: clang puts its
# sanitizer and fuzzer runtimes into the executable, where the libraries find them.
if(KESTRIN_BUILD_FUZZERS)
  set(KESTRIN_NO_UNDEFINED "")
else()
  set(KESTRIN_NO_UNDEFINED "-Wl,--no-undefined")
endif()

if(KESTRIN_SANITIZE)
  add_compile_options(-fsanitize=${KESTRIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KESTRIN_SANITIZE})
  # The sanitizer builds run the suite: the code under test is optimized a little, which runs
  # it several times faster under the sanitizer's checks for a little more compile time, and
  # keeps the stacks of its reports readable.
  add_compile_options($<$<CONFIG:Debug>:-O1>)
endif()

# The headers every test program parses (GoogleTest, gmock, nlohmann-json and the standard
# library's), precompiled once for the whole suite: each test program takes them from this
# target. It is compiled as the test programs are (position-independent executable code, the
# same optimization and sanitizers), since a precompiled header serves only a compilation of
# the same settings. nlohmann-json stays in although only a quarter of the test programs read
# JSON: it makes each unit about 2 s dearer to load, but a unit that reads JSON without it
# takes about 7 s more.
function(kestrin_test_headers)
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/kestrin_test_headers.cpp" CONTENT "")
  add_library(kestrin_test_headers OBJECT "${CMAKE_CURRENT_BINARY_DIR}/kestrin_test_headers.cpp")
  target_link_libraries(kestrin_test_headers PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
  set_target_properties(kestrin_test_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(kestrin_test_headers PRIVATE -fPIE)
  kestrin_test_compile_options(kestrin_test_headers)
  target_precompile_headers(kestrin_test_headers PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
    <algorithm> <chrono> <filesystem> <functional> <future> <map> <memory> <optional> <set>
    <string> <string_view> <thread> <vector>)
endfunction()

# The compile options of a test program's own units.
function(kestrin_test_compile_options target)
  kestrin_target_defaults(${target})
  # A test program's own code is compiled without optimization, which halves its compile time
  # and gains nothing in the run: the code under test keeps its build's optimization.
  if(KESTRIN_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  endif()
endfunction()

# The tests that the given test units define, as a GoogleTest filter ("Suite.Name:*/Cases.Name/*"):
# what a test program shared by several names runs under each of them. Names, not suites: two
# names may hold tests of one suite.
function(kestrin_test_filter out)
  set(space "[ \t\r\n]*")
  set(word "[A-Za-z0-9_]+")
  set(patterns "")
  foreach(source IN LISTS ARGN)
    file(READ "${CMAKE_CURRENT_SOURCE_DIR}/${source}" text)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])TEST(_F|_P|)\\(${space}${word}${space},${space}${word}" tests "${text}")
    foreach(test IN LISTS tests)
      string(REGEX REPLACE ".*TEST(_F|_P|)\\(${space}(${word})${space},${space}(${word})" "\\1;\\2;\\3" parts "${test}")
      list(POP_FRONT parts kind suite test_name)
      if(kind STREQUAL "_P")
        # Each instantiation of a parametrized suite names it "Prefix/Suite.Name/Parameter".
        list(APPEND patterns "*/${suite}.${test_name}/*")
      else()
        list(APPEND patterns "${suite}.${test_name}")
      endif()
    endforeach()
  endforeach()
  if(NOT patterns)
    message(FATAL_ERROR "no GoogleTest test found in ${ARGN}")
  endif()
  set(${out} "${patterns}" PARENT_SCOPE)
endfunction()

# A test of a program that several names share: each of its tests belongs to one of the names.
function(kestrin_check_test_program program)
  get_property(patterns DIRECTORY PROPERTY KESTRIN_TESTS_${program})
  list(JOIN patterns ":" filter)
  add_test(NAME ${program}_names_hold_every_test
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DFILTER=${filter}
            -P ${PROJECT_SOURCE_DIR}/cmake/TestProgramNames.cmake)
  # A hang guard: the program lists its tests twice.
  set_tests_properties(${program}_names_hold_every_test PROPERTIES TIMEOUT 300)
endfunction()

# kestrin_add_test(name SOURCES a.cpp b.cpp LIBS x y [LABELS l] [NO_UNITY] [EACH_TEST_UNDER_SANITIZERS]
#                  [PROGRAM p])
# PROGRAM p compiles the units into the test program p, which several names of one folder share:
# every test program carries a floor of several seconds of compile time (the precompiled header's
# load, GoogleTest's and the fixtures' code generated once more) and a link, whatever it holds, and
# the sanitizer builds pay it twice over. Each name keeps its tests as ctest names them, its labels
# and how the sanitizer builds run them; ctest runs the shared program with a filter of the tests
# the name's units define.
function(kestrin_add_test name)
  cmake_parse_arguments(T "NO_UNITY;EACH_TEST_UNDER_SANITIZERS" "PROGRAM" "SOURCES;LIBS;LABELS" ${ARGN})
  set(filter "")
  if(T_PROGRAM)
    kestrin_test_filter(patterns ${T_SOURCES})
    get_property(claimed DIRECTORY PROPERTY KESTRIN_TESTS_${T_PROGRAM})
    foreach(pattern IN LISTS patterns)
      if(pattern IN_LIST claimed)
        message(FATAL_ERROR "${name}: test ${pattern} is already another name's in ${T_PROGRAM}")
      endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY KESTRIN_TESTS_${T_PROGRAM} ${patterns})
    list(JOIN patterns ":" filter)
  else()
    set(T_PROGRAM ${name})
  endif()
  if(NOT TARGET ${T_PROGRAM})
    add_executable(${T_PROGRAM})
    if(NOT T_PROGRAM STREQUAL name)
      # Once the folder named all of the program's names: none of its tests is left without one.
      # (A deferred call reads its arguments when it runs: the name is written into it now.)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL kestrin_check_test_program [[${T_PROGRAM}]])")
    endif()
    target_link_libraries(${T_PROGRAM} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${T_PROGRAM} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    kestrin_test_compile_options(${T_PROGRAM})
    target_precompile_headers(${T_PROGRAM} REUSE_FROM kestrin_test_headers)
    # The units of a test program are compiled together, all of them as one, so that GoogleTest
    # and the fixtures they share are generated once per program: every unit carries a floor of
    # several seconds (the precompiled header's load, GoogleTest's own code) whatever it holds. A
    # program whose units clash when joined says NO_UNITY.
    if(NOT T_NO_UNITY)
      set_target_properties(${T_PROGRAM} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
      # Joined, every unit but the first reads to g++ as a header, so a fixture in a unit's
      # anonymous namespace would be taken for a header's type of internal linkage.
      target_compile_options(${T_PROGRAM} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_sources(${T_PROGRAM} PRIVATE ${T_SOURCES})
  target_link_libraries(${T_PROGRAM} PRIVATE ${T_LIBS})
  # The thread sanitizer runs only the threads tests: its build builds only their programs.
  if("threads" IN_LIST T_LABELS)
    add_dependencies(kestrin_thread_tests ${T_PROGRAM})
  endif()
  # KESTRIN_TEST_RUN_FOLDER holds what the tests of one run share, laid out by the first that
  # needs it (the demo workshop, tests/support/DemoWorkshopLayout.h).
  set(environment
    "KESTRIN_WAIT_SCALE=0;KESTRIN_OPERATOR=ok;TMPDIR=${KESTRIN_TEST_TMPDIR};KESTRIN_TEST_RUN_FOLDER=${KESTRIN_TEST_TMPDIR}")
  # Under a sanitizer every process start costs a fraction of a second of the runtime's own
  # set-up: there, a program of short tests runs as one ctest test, all its tests in one
  # process (a failing one still names itself in the output). Programs whose tests run whole
  # jobs say EACH_TEST_UNDER_SANITIZERS and keep one ctest test per test, which spreads them
  # over the cores and bounds each alone. The normal build always runs each test on its own.
  if(KESTRIN_SANITIZE AND NOT T_EACH_TEST_UNDER_SANITIZERS)
    if(filter)
      add_test(NAME ${name} COMMAND ${T_PROGRAM} --gtest_filter=${filter})
    else()
      add_test(NAME ${name} COMMAND ${T_PROGRAM})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}"
      LABELS "${T_LABELS}" FIXTURES_REQUIRED kestrin_test_tmpdir)
    return()
  endif()
  # Listing the tests takes a moment; the bound is a hang guard for a sanitizer build on a slow
  # machine busy with other work.
  gtest_discover_tests(${T_PROGRAM} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 300 TEST_FILTER "${filter}")
  # The environment and the labels are set by a file of our own that ctest reads after the
  # discovered tests: gtest_discover_tests would split a list-valued ENVIRONMENT into
  # separate arguments, losing the second variable and every label. Every test makes its
  # folders in the run's own temporary folder, which the fixture of the whole run removes
  # even when a test was killed at its time-out.
  set(settings "${CMAKE_CURRENT_BINARY_DIR}/${name}_settings.cmake")
  file(WRITE "${settings}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT \"${environment}\"\n"
    "    LABELS \"${T_LABELS}\" FIXTURES_REQUIRED kestrin_test_tmpdir)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${settings}")
endfunction()

# kestrin_add_benchmark(name SOURCES a.cpp LIBS x y): built, never run as a test.
function(kestrin_add_benchmark name)
  if(NOT KESTRIN_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  kestrin_target_defaults(${name})
endfunction()

# kestrin_test_cost(program seconds [TESTS prefix...]): about how long the tests of the program
# whose names start with a prefix take each, or without TESTS the program where it runs as one
# test (under the sanitizers). ctest starts the costliest first, so that on few cores the
# longest tests do not start last and run alone at the end; once a build has run its tests,
# their own times (Testing/Temporary/CTestCostData.txt) take over, but a fresh clone has none.
function(kestrin_test_cost program seconds)
  cmake_parse_arguments(C "" "" "TESTS" ${ARGN})
  if(NOT C_TESTS)
    if(TEST ${program})
      set_tests_properties(${program} PROPERTIES COST ${seconds})
    endif()
    return()
  endif()
  list(JOIN C_TESTS "|" prefixes)
  string(MAKE_C_IDENTIFIER "${program}_${prefixes}" id)
  set(costs "${CMAKE_CURRENT_BINARY_DIR}/${id}_cost.cmake")
  file(WRITE "${costs}"
    "set(costly \${${program}_TESTS})\n"
    "list(FILTER costly INCLUDE REGEX \"^(${prefixes})\")\n"
    "if(costly)\n"
    "  set_tests_properties(\${costly} PROPERTIES COST ${seconds})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${costs}")
endfunction()
