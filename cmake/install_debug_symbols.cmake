# Run by `cmake --install --component dbgsym` (the package tembrix-dbgsym) for one program: its
# debug symbols where Debian keeps them, /usr/lib/debug/.build-id/<2 hex digits>/<the rest>.debug,
# found by the build id that the stripped program keeps. Takes PROGRAM_FILE (the built program).
execute_process(COMMAND readelf -n "${PROGRAM_FILE}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM_FILE} has no build id: its debug symbols could not be found by one")
endif()
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/${CMAKE_MATCH_1}")
set(symbols "${folder}/${CMAKE_MATCH_2}.debug")
message(STATUS "Installing: ${symbols}")
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND objcopy --only-keep-debug --compress-debug-sections "${PROGRAM_FILE}" "${symbols}"
                COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${symbols}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
