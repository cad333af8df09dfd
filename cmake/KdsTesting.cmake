# Test registration for the whole project. Every test gets a time limit and
# runs with a temporary directory of its own:
# - kds_discover_tests(TARGET): GoogleTest executables (link kds_test_main,
#   whose main() gives each test its own TMPDIR and removes it), the tests of
#   the report library and the platform libraries: labelled `library`;
# - kds_add_test(NAME name COMMAND ...): other commands, run by
#   tests/sandbox.sh in a fresh directory (also TMPDIR) that must be left
#   empty of temporary files and is removed afterwards.
# The test suite.every_test_has_a_timeout checks that no test escaped these.
set(KDS_TEST_TIMEOUT 60 CACHE STRING "Time limit of each test, in seconds")

add_library(kds_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
target_link_libraries(kds_test_main PUBLIC GTest::gtest)

# KDS_WHOLE_EXECUTABLES: one test per GoogleTest executable, which runs all
# its cases in one process (where a process start is dear: 32-bit Wine under
# an emulator). Its time limit is KDS_WHOLE_EXECUTABLE_TIMEOUT, or the
# executable's own KDS_WHOLE_TIMEOUT property.
option(KDS_WHOLE_EXECUTABLES "One test per GoogleTest executable instead of one per case" OFF)
set(KDS_WHOLE_EXECUTABLE_TIMEOUT 600 CACHE STRING "Time limit of one whole GoogleTest executable, in seconds")
# Other tests' limits are multiplied by this where every program start costs
# more (scripts/run-windows-tests sets it under the emulator, where a Wine
# start takes 2 to 4 s instead of 0.2 s).
set(KDS_TEST_TIMEOUT_FACTOR 1 CACHE STRING "Factor of the time limits of the tests that are not GoogleTest executables")

function(kds_discover_tests target)
  if(KDS_WHOLE_EXECUTABLES)
    cmake_parse_arguments(W "" "TIMEOUT" "" ${ARGN})
    if(NOT W_TIMEOUT)
      set(W_TIMEOUT ${KDS_WHOLE_EXECUTABLE_TIMEOUT})
    endif()
    add_test(NAME ${target}
             COMMAND sh ${PROJECT_SOURCE_DIR}/tests/sandbox.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
                     $<TARGET_FILE:${target}> --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES TIMEOUT ${W_TIMEOUT} LABELS library)
    return()
  endif()
  # Each case also runs inside tests/sandbox.sh, whose directory is removed
  # even when the test process crashes or aborts.
  # (In a cross build the sandbox runs the program under its emulator, Wine.)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
               sh ${PROJECT_SOURCE_DIR}/tests/sandbox.sh ${CMAKE_CROSSCOMPILING_EMULATOR})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${KDS_TEST_TIMEOUT} LABELS library ${ARGN})
endfunction()

# ANY_TMP: the command runs a compiler, which may leave files in TMPDIR.
# Empty arguments of COMMAND are dropped: write "-" for an empty pattern.
function(kds_add_test)
  cmake_parse_arguments(T "ANY_TMP" "NAME;TIMEOUT" "COMMAND" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${KDS_TEST_TIMEOUT})
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${KDS_TEST_TIMEOUT_FACTOR}")
  set(flags "")
  if(T_ANY_TMP)
    set(flags --any-tmp)
  endif()
  add_test(NAME ${T_NAME} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/sandbox.sh ${flags} ${T_COMMAND})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# kds_case_timeout(CASE SECONDS): a discovered GoogleTest case that needs
# more than the common limit (set when ctest reads the discovered cases).
# CASE is the name ctest shows, for a case of a parameterized test with its
# parameter: 'Suite/Test.Case/name  # GetParam() = "value"'.
function(kds_case_timeout case seconds)
  if(KDS_WHOLE_EXECUTABLES)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${case}" id)
  string(REPLACE "\"" "\\\"" quoted "${case}")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/timeout_${id}.cmake)
  file(WRITE ${file} "set_tests_properties(\"${quoted}\" PROPERTIES TIMEOUT ${seconds})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
