# Run by CTest before it runs anything (in script mode, from the include file that
# vesk_add_test writes): lists the suites of one test program and adds one CTest test per
# GoogleTest suite, which runs all of that suite's tests in one process. Starting a test
# program with the sanitizers' runtime, and a display with a window manager for window
# tests, costs about as much as the tests of a small suite themselves; once per suite
# rather than once per test keeps the whole run within reach of a two-core machine.
#
# Input variables: SUITE_EXECUTABLE, SUITE_EMULATOR (may be empty), SUITE_WORKING_DIR,
# SUITE_PREFIX, SUITE_LABELS, SUITE_ENVIRONMENT, SUITE_LOCK (may be empty), SUITE_SERIAL (suites
# that run alone; may be empty), SUITE_TIMEOUT,
# SUITE_CTEST_FILE (written here).

execute_process(
  COMMAND "${SUITE_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${SUITE_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${SUITE_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines start in the first column and end with a dot (typed suites add a comment);
# test lines are indented. Only suite names, which are C++ identifiers joined by '/', are
# kept, so nothing in a test's parameter text can upset the list handling below.
string(REGEX MATCHALL "(^|\n)[A-Za-z0-9_/]+\\." suite_lines "${listing}")
if(suite_lines STREQUAL "")
  message(FATAL_ERROR "${SUITE_EXECUTABLE} lists no test suites:\n${listing}")
endif()
set(emulator "")
if(SUITE_EMULATOR)
  set(emulator "[==[${SUITE_EMULATOR}]==]")
endif()
set(script "")
foreach(line IN LISTS suite_lines)
  string(REGEX REPLACE "^\n?([A-Za-z0-9_/]+)\\.$" "\\1" suite "${line}")
  set(name "${SUITE_PREFIX}${suite}")
  string(APPEND script
    "add_test([==[${name}]==] ${emulator} [==[${SUITE_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${SUITE_WORKING_DIR}]==] "
    "LABELS [==[${SUITE_LABELS}]==] ENVIRONMENT [==[${SUITE_ENVIRONMENT}]==] TIMEOUT ${SUITE_TIMEOUT}")
  if(SUITE_LOCK)
    string(APPEND script " RESOURCE_LOCK [==[${SUITE_LOCK}]==]")
  endif()
  # list(FIND), not IN_LIST: CTest reads this file without the policies of the project.
  list(FIND SUITE_SERIAL "${suite}" serial)
  if(NOT serial EQUAL -1)
    string(APPEND script " RUN_SERIAL TRUE")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${SUITE_CTEST_FILE}" "${script}")
