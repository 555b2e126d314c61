# dusk_module(<name> SOURCES <files...> [DEPS <targets...>] [TESTS <files...>])
#
# Declares the library dusk_<name> for one module folder under src/, with
# src/ on the include path so headers are included as "module/file.h".
# TESTS become one GoogleTest binary per module, registered with CTest.
function(dusk_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;TESTS;TEST_DEPS" ${ARGN})
  add_library(dusk_${name} STATIC ${ARG_SOURCES})
  target_include_directories(dusk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(dusk_${name} PUBLIC ${ARG_DEPS})
  if(DUSK_BUILD_TESTS AND ARG_TESTS)
    add_executable(${name}_test ${ARG_TESTS})
    target_link_libraries(${name}_test PRIVATE dusk_${name} ${ARG_TEST_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_test
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
