# Runs the layering check over a tree of bad includes (FIXTURE) and fails
# unless it reports exactly the problems FIXTURE/expected.txt lists.
# Run as: cmake -DCHECKER=... -DFIXTURE=... -DSTAMP=... -P check_layering_test.cmake
cmake_minimum_required(VERSION 3.18)

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -DSTAMP=${STAMP} -P ${CHECKER}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "The layering check passed a tree of bad includes:\n${output}")
endif()

string(REPLACE "\n" ";" lines "${output}")
set(reported "")
foreach(line ${lines})
  if(line MATCHES "^    ?([^ ].* (includes|is in) .*)$")
    list(APPEND reported "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(STRINGS "${FIXTURE}/expected.txt" expected)
list(SORT reported)
list(SORT expected)
if(NOT reported STREQUAL expected)
  string(REPLACE ";" "\n  " reported_text "${reported}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  message(FATAL_ERROR "The layering check reported:\n  ${reported_text}\nexpected:\n  ${expected_text}\n\n${output}")
endif()
