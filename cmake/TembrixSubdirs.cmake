# tembrix_add_subdirs(): adds every direct subfolder that holds a CMakeLists.txt, in name order.
function(tembrix_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tembrix_library(<name> LIBS <public libs...>): a static library of every .cpp in this folder,
# and, when tests/ holds *_test.cpp files, one test executable <folder>_tests.
function(tembrix_library name)
  cmake_parse_arguments(L "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()  # nothing written here yet
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    tembrix_add_tests(${folder}_tests SOURCES ${tests} LIBS ${name} ${L_TEST_LIBS})
  endif()
endfunction()
