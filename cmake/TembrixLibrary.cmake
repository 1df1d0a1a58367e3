# tembrix_library(<name> LIBS <public libs...> TEST_LIBS <libs...> [TESTS <test name>]): a static
# library of every .cpp in this folder, and, when tests/ holds .cpp files, one test executable
# (<folder>_tests unless TESTS names it).
function(tembrix_library name)
  cmake_parse_arguments(L "" "TESTS" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    if(NOT L_TESTS)
      set(L_TESTS ${folder}_tests)
    endif()
    tembrix_add_tests(${L_TESTS} SOURCES ${tests} LIBS ${name} ${L_TEST_LIBS})
  endif()
endfunction()
