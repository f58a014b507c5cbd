# Run by ctest for a test program that several names share (kestrin_add_test's PROGRAM): every
# test the program holds must belong to one of the names, or no name would ever run it.
#   cmake -DPROGRAM=<program> -DFILTER=<the names' tests, joined by ':'> -P TestProgramNames.cmake
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests OUTPUT_VARIABLE held RESULT_VARIABLE held_result)
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=${FILTER}"
  OUTPUT_VARIABLE named RESULT_VARIABLE named_result)
if(NOT held_result EQUAL 0 OR NOT named_result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} could not list its tests (${held_result}, ${named_result})")
endif()
# A parametrized test's line names its parameter's value, which may hold addresses of this run.
string(REGEX REPLACE "  # [^\n]*" "" held "${held}")
string(REGEX REPLACE "  # [^\n]*" "" named "${named}")
if(NOT held STREQUAL named)
  message(FATAL_ERROR "${PROGRAM} holds tests that none of its names runs (a test defined by a "
    "macro of its own?). Every test:\n${held}\nThe names' tests:\n${named}")
endif()
