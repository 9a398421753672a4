# Runs the program with a bad option: exit status 2, one line on standard error, nothing else.
execute_process(COMMAND ${PROGRAM} --pause-unit=fast
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "expected exit status 2, got '${status}'")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "expected nothing on standard output, got '${out}'")
endif()
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines count)
if(NOT count EQUAL 1 OR NOT err MATCHES "^talmiro: ")
  message(FATAL_ERROR "expected one line on standard error, got '${err}'")
endif()
# A credit line holding a character whose PC code the screen would act on (a form feed).
execute_process(COMMAND ${PROGRAM} "--credit=ROOM 12 ♀ MRS SMITH"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^talmiro: --credit must not hold")
  message(FATAL_ERROR "--credit with a control code: status '${status}', output '${out}', "
    "error '${err}'")
endif()
execute_process(COMMAND ${PROGRAM} --version RESULT_VARIABLE status OUTPUT_VARIABLE out TIMEOUT 20)
if(NOT status EQUAL 0 OR NOT out MATCHES "^talmiro [0-9]")
  message(FATAL_ERROR "--version: status '${status}', output '${out}'")
endif()
