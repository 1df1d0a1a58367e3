# Runs TOOL with ARGS (a ;-list) and fails unless it exits with the code EXIT (a clean error
# exit, not a crash) and its standard error holds MESSAGE. See tembrix_add_error_test.
execute_process(COMMAND ${TOOL} ${ARGS} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
get_filename_component(program "${TOOL}" NAME)
if(NOT rc STREQUAL EXIT)
  message(FATAL_ERROR "${program} exited with ${rc}, not ${EXIT}:\n${err}")
endif()
string(FIND "${err}" "${MESSAGE}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "standard error of ${program} does not say \"${MESSAGE}\":\n${err}")
endif()
