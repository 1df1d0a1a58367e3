include(GoogleTest)

# tembrix_add_tests(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per subsystem; its working directory holds the test data.
function(tembrix_add_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TEMBRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TEMBRIX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# tembrix_add_fuzzer(<name> SOURCES <files...> LIBS <libs...> CORPUS <dir>)
# With TEMBRIX_FUZZ (clang) the target links libFuzzer; otherwise it links a small driver
# that replays every file of the seed corpus, which ctest runs so the targets keep building.
function(tembrix_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(TEMBRIX_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_test(NAME ${name}.corpus COMMAND ${name} ${F_CORPUS})
endfunction()
