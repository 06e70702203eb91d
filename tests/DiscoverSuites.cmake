# Script mode, run after a test program is linked: lists its GoogleTest suites and writes one CTest
# test per suite ("PREFIX.Suite", running --gtest_filter=Suite.*) into CTEST_FILE.
#   -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D PREFIX=... -D LABEL=... -D WORKING_DIRECTORY=...
# A suite's tests share one process: a process of a sanitizer build costs a good half second to
# start and end, more than most tests. COST (the suite's number of tests) makes ctest start the
# larger suites first.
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
  if(line MATCHES "^  ")
    if(suite STREQUAL "")
      continue()
    endif()
    math(EXPR count_${suite_key} "${count_${suite_key}} + 1")
  elseif(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" suite_key)
    if(NOT DEFINED count_${suite_key})
      set(count_${suite_key} 0)
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" suite_key)
  set(name "${PREFIX}.${suite}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABEL}]==] COST ${count_${suite_key}}"
    " TIMEOUT 1800 WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
