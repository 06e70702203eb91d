# Script mode, run after a test program is linked: lists its GoogleTest suites and writes one CTest
# test per suite ("PREFIX.Suite", running --gtest_filter=Suite.*) into CTEST_FILE.
#   -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D PREFIX=... -D LABEL=... -D WORKING_DIRECTORY=...
#   -D COSTS_FILE=... (optional: tests/SuiteCosts.txt)
# A suite's tests share one process: a process of a sanitizer build costs a good half second to
# start and end, more than most tests. COST (the suite's number of tests) makes ctest start the
# larger suites first. A suite that COSTS_FILE names takes its COST from there (its seconds under
# the sanitizer on two cores), and one that says "split" gets a CTest test per test of it
# ("PREFIX.Suite.Test"), so that its long tests run side by side instead of one after another.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+)")
    if(suite STREQUAL "")
      continue()
    endif()
    math(EXPR count_${suite_key} "${count_${suite_key}} + 1")
    list(APPEND cases_${suite_key} "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" suite_key)
    if(NOT DEFINED count_${suite_key})
      set(count_${suite_key} 0)
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()

# COSTS_FILE: "PREFIX.Suite SECONDS [split]" lines; '#' starts a comment.
if(COSTS_FILE AND EXISTS "${COSTS_FILE}")
  file(STRINGS "${COSTS_FILE}" cost_lines REGEX "^[^#]")
  foreach(line IN LISTS cost_lines)
    set(CMAKE_MATCH_3 "")
    if(line MATCHES "^([^ ]+) +([0-9]+)( +split)? *$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" cost_key)
      set(seconds_${cost_key} ${CMAKE_MATCH_2})
      if(CMAKE_MATCH_3)
        set(split_${cost_key} ON)
      endif()
    endif()
  endforeach()
endif()

set(script "")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" suite_key)
  set(name "${PREFIX}.${suite}")
  string(MAKE_C_IDENTIFIER "${name}" cost_key)
  set(cost ${count_${suite_key}})
  if(DEFINED seconds_${cost_key})
    set(cost ${seconds_${cost_key}})
  endif()
  if(split_${cost_key})
    list(LENGTH cases_${suite_key} n)
    math(EXPR cost "${cost} / ${n}")
    foreach(case IN LISTS cases_${suite_key})
      string(APPEND script
        "add_test([==[${name}.${case}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${case}]==])\n"
        "set_tests_properties([==[${name}.${case}]==] PROPERTIES LABELS [==[${LABEL}]==] COST ${cost}"
        " TIMEOUT 1800 WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
    endforeach()
    continue()
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABEL}]==] COST ${cost}"
    " TIMEOUT 1800 WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
