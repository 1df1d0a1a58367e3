# tembrix_library(<name> LIBS <public libs...> TEST_LIBS <libs...> [TESTS <test name>]
#                 [EXCLUDE <files...>]): a static library of every .cpp in this folder but those
# EXCLUDE names (which a smaller library of the folder's own holds, for callers that must not
# link the rest), and, when tests/ holds .cpp files, one test executable (<folder>_tests unless
# TESTS names it).
function(tembrix_library name)
  cmake_parse_arguments(L "" "TESTS" "LIBS;TEST_LIBS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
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

# tembrix_part_library(<name> SOURCES <files...> LIBS <public libs...>): a static library of some
# .cpp files of this folder, which the folder's tembrix_library EXCLUDEs: what a caller such as
# the plugin links without the folder's devices, windows or files.
function(tembrix_part_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()
