# Runs TOOL on INPUT and fails unless standard output is INPUT itself (a file already in the
# writer's layout comes back unchanged; the file's final line feed aside).
execute_process(COMMAND ${TOOL} ${INPUT} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tembrix-hex exited with ${rc}")
endif()
file(READ ${INPUT} expected)
string(REGEX REPLACE "\n$" "" expected "${expected}")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs from ${INPUT}:\n${out}")
endif()
