# Run by CTest as it reads the tests of a folder (a TEST_INCLUDE_FILES script written by
# tavo_test): adds the tests of a GoogleTest program from its list. A headless program gets one
# test for each test suite, which runs that suite's cases in one process
# (--gtest_filter=Suite.*): a process per case would cost most of a unit run, as a sanitizer
# test program spends one to two seconds of processor time loading its libraries before its
# first case. A window program (TAVO_PER_CASE) gets one test for each case, named
# "Suite.Case": its cases would share the toolkit's and the application's state in a process.
#
# Set by the caller: TAVO_NAME (the program's target), TAVO_PROGRAM, TAVO_LAUNCHER (the command
# in front of the program: its environment), TAVO_WORKDIR, TAVO_LABEL, TAVO_TIMEOUT (seconds a
# case), TAVO_PER_CASE, TAVO_SETTINGS (the caller's own file), TAVO_OUT (the tests
# made, a CMake file) and TAVO_CASES (the number of cases of each test, "name count" a line,
# read by scripts/test).
# Each test's program gets its time-out in TAVO_TEST_SECONDS: the test helpers' waits end a
# little before it (tests/platform/test_limit.h).

function(tavo_suites_bracket out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

function(tavo_suites_failed reason)
  string(REPLACE "\n" " " reason "${reason}")
  tavo_suites_bracket(text "${TAVO_NAME}: ${reason}")
  file(WRITE "${TAVO_OUT}"
       "add_test(${TAVO_NAME}/NOT_LISTED \"${CMAKE_COMMAND}\" -E echo ${text})\n"
       "set_tests_properties(${TAVO_NAME}/NOT_LISTED PROPERTIES LABELS ${TAVO_LABEL} "
       "WILL_FAIL TRUE)\n")
  file(WRITE "${TAVO_CASES}" "${TAVO_NAME}/NOT_LISTED 1\n")
endfunction()

function(tavo_suites_make)
  if(NOT EXISTS "${TAVO_PROGRAM}")
    tavo_suites_failed("the program ${TAVO_PROGRAM} is not built")
    return()
  endif()
  execute_process(COMMAND ${TAVO_LAUNCHER} "${TAVO_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${TAVO_WORKDIR}" TIMEOUT 120
                  RESULT_VARIABLE result OUTPUT_VARIABLE listed ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    tavo_suites_failed("listing its tests failed (${result}): ${errors}")
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listed}")
  # The tests to make: a suite "Suite" or a case "Suite.Case", each with its cases' count.
  set(tests)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        set(suite)
      elseif(NOT TAVO_PER_CASE)
        list(APPEND tests "${suite}")
        set(count_${suite} 0)
      endif()
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      set(case "${CMAKE_MATCH_1}")
      if(case MATCHES "^DISABLED_")
        continue()
      elseif(TAVO_PER_CASE)
        list(APPEND tests "${suite}.${case}")
        set(count_${suite}.${case} 1)
      else()
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()

  set(launcher)
  foreach(part IN LISTS TAVO_LAUNCHER)
    tavo_suites_bracket(quoted "${part}")
    string(APPEND launcher " ${quoted}")
  endforeach()
  tavo_suites_bracket(program "${TAVO_PROGRAM}")
  tavo_suites_bracket(workdir "${TAVO_WORKDIR}")
  # The tests with a display of their own are the longest (the end-to-end tables among them):
  # started first, they run beside the rest instead of after it.
  set(cost)
  if(TAVO_LABEL STREQUAL "display")
    set(cost " COST ${TAVO_TIMEOUT}")
  endif()
  set(made)
  set(cases)
  foreach(each IN LISTS tests)
    if(count_${each} EQUAL 0)
      continue()
    endif()
    math(EXPR timeout "${TAVO_TIMEOUT} * ${count_${each}}")
    if(TAVO_PER_CASE)
      set(name "${each}")
      tavo_suites_bracket(filter "--gtest_filter=${each}")
    else()
      set(name "${TAVO_NAME}/${each}")
      tavo_suites_bracket(filter "--gtest_filter=${each}.*")
    endif()
    tavo_suites_bracket(test "${name}")
    string(APPEND made "add_test(${test}${launcher} ${program} ${filter})\n"
           "set_tests_properties(${test} PROPERTIES WORKING_DIRECTORY ${workdir} "
           "LABELS ${TAVO_LABEL} TIMEOUT ${timeout}${cost} "
           "ENVIRONMENT TAVO_TEST_SECONDS=${timeout})\n")
    string(APPEND cases "${name} ${count_${each}}\n")
  endforeach()
  file(WRITE "${TAVO_OUT}" "${made}")
  file(WRITE "${TAVO_CASES}" "${cases}")
endfunction()

# Made again when the program, this script or the caller's settings are newer than the tests.
set(tavo_suites_inputs "${TAVO_PROGRAM}" "${CMAKE_CURRENT_LIST_FILE}" "${TAVO_SETTINGS}")
set(tavo_suites_stale FALSE)
foreach(input IN LISTS tavo_suites_inputs)
  if(NOT EXISTS "${TAVO_CASES}" OR "${input}" IS_NEWER_THAN "${TAVO_OUT}")
    set(tavo_suites_stale TRUE)
  endif()
endforeach()
if(tavo_suites_stale)
  tavo_suites_make()
endif()
include("${TAVO_OUT}")
