include(GoogleTest)

# tembrix_add_tests(<name> SOURCES <files...> LIBS <libs...> [QT] [JACK] [ENVIRONMENT <var=value...>])
# One GoogleTest executable; its tests know the source tree and their folder's test data.
# QT: Qt's test library, and the tests run on the offscreen platform, so no display is needed.
# JACK: the tests start their own JACK server; they never run beside each other nor beside other
# tests, since a loaded machine makes JACK clients miss periods.
function(tembrix_add_tests name)
  cmake_parse_arguments(T "QT;JACK" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TEMBRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TEMBRIX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  set(environment ${T_ENVIRONMENT})
  set(properties TIMEOUT 300)
  if(T_QT)
    target_link_libraries(${name} PRIVATE Qt6::Test)
    list(APPEND environment "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_JACK)
    target_link_libraries(${name} PRIVATE PkgConfig::JACK)
    set(properties TIMEOUT 120 RESOURCE_LOCK jack RUN_SERIAL TRUE LABELS jack)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties} ENVIRONMENT "${environment}")
endfunction()

# tembrix_add_benchmark(<name> SOURCES <files...> LIBS <libs...>): a Google Benchmark program,
# run by hand from build/<preset>/bench/.
function(tembrix_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE TEMBRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# tembrix_add_tool(<target> <program name> SOURCES <files...> LIBS <libs...> [INSTALL]): a
# program of tools/, which knows the project's version as TEMBRIX_VERSION (for --version).
# INSTALL: one of the programs that `cmake --install` installs (tembrix_install_program).
function(tembrix_add_tool target program)
  cmake_parse_arguments(P "INSTALL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program})
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  target_compile_definitions(${target} PRIVATE TEMBRIX_VERSION="${PROJECT_VERSION}")
  if(P_INSTALL)
    tembrix_install_program(${target})
  endif()
endfunction()

# tembrix_install_program(<target>): `cmake --install` puts the program in bin/ and its man page,
# docs/man/<program>.1, which every installed program must have, in share/man/man1/, compressed
# as Debian wants it (gzip -9n: no name nor time in the header, so every build gives the same
# bytes). The programs so installed are listed in the global property TEMBRIX_INSTALLED_PROGRAMS,
# which the install test goes through; a test holds the options its --help lists against the man
# page's. The component dbgsym, which only the Debian package installs, holds the program's debug
# symbols (install_debug_symbols.cmake).
function(tembrix_install_program target)
  get_target_property(program ${target} OUTPUT_NAME)
  if(NOT program)
    set(program ${target})
  endif()
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "${program} is installed, but its man page ${page} is missing")
  endif()
  set(compressed ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${page} > ${compressed}
    DEPENDS ${page}
    COMMENT "Compressing the man page of ${program}")
  add_custom_target(${target}_man_page ALL DEPENDS ${compressed})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (`cmake --install --strip`, the Debian package) drops the compilers' notes
  # too, as Debian's own packages do.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
                  execute_process(COMMAND objcopy --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
                endif()")
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(CODE "set(PROGRAM_FILE \"$<TARGET_FILE:${target}>\")
                include(\"${PROJECT_SOURCE_DIR}/cmake/install_debug_symbols.cmake\")"
          COMPONENT dbgsym EXCLUDE_FROM_ALL)
  set_property(GLOBAL APPEND PROPERTY TEMBRIX_INSTALLED_PROGRAMS ${program})
  # The options of --help and of the man page are the same.
  add_test(NAME ${program}.help_matches_man_page
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/checks/help_matches_man.sh $<TARGET_FILE:${target}> ${page})
endfunction()

# tembrix_add_fuzzer(<name> SOURCES <files...> LIBS <libs...> CORPUS <dir> [MAX_LEN <bytes>])
# With TEMBRIX_FUZZ (clang) the target links libFuzzer, and the target fuzz_<name> runs it for
# TEMBRIX_FUZZ_SECONDS on inputs of up to MAX_LEN bytes (libFuzzer's 4096 when not given; the
# readers' limits, 65000 and 67000 bytes of system exclusive, need more), growing a corpus of
# its own in the build folder from the seeds; a finding stops it with the input written there.
# Otherwise the target links a small driver that replays every file of the seed corpus, which
# ctest runs so the targets keep building.
set(TEMBRIX_FUZZ_SECONDS 180 CACHE STRING "How long each fuzz_<name> target runs its fuzzer")
function(tembrix_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(TEMBRIX_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(options -max_total_time=${TEMBRIX_FUZZ_SECONDS} -print_final_stats=1)
    if(F_MAX_LEN)
      list(APPEND options -max_len=${F_MAX_LEN})
    endif()
    set(grown ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
    add_custom_target(fuzz_${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${grown}
      COMMAND $<TARGET_FILE:${name}> ${options} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${grown} ${F_CORPUS}
      DEPENDS ${name} USES_TERMINAL VERBATIM)
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_test(NAME ${name}.corpus COMMAND ${name} ${F_CORPUS})
endfunction()

# tembrix_add_error_test(<test name> <target> <exit code> <message> <arguments...>): runs the
# program of target with the arguments and passes only when it exits with exactly that code (a
# clean error exit, not a crash) and its standard error holds message.
function(tembrix_add_error_test name target exitCode message)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${target}> "-DARGS=${ARGN}" -DEXIT=${exitCode}
            "-DMESSAGE=${message}" -P ${PROJECT_SOURCE_DIR}/cmake/fails_with_message.cmake)
endfunction()
