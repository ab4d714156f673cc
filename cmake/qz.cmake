# qz_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest program per source folder, registered with CTest.
function(qz_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()  # a test folder whose first test is not written yet
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QZ_LIBRARY_DIR=${QZ_LIBRARY_DIR};QZ_SOURCE_DIR=${PROJECT_SOURCE_DIR};QZ_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp/${name}")
endfunction()

# qz_add_subdirs(<dirs...>): add each listed sub-folder that has a CMakeLists.txt.
macro(qz_add_subdirs)
  foreach(_d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/CMakeLists.txt)
      add_subdirectory(${_d})
    endif()
  endforeach()
endmacro()
