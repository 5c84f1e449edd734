# kavro_module(NAME DEPS...): a static library from every source under the folder.
# Sources are globbed so each concern can add its own files without touching the build.
function(kavro_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${sources} ${resources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
  target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/KavroPch.h)
endfunction()

# kavro_test(NAME [TAG_FIXTURES] DEPS...): one GoogleTest executable from every test source under
# the folder. TAG_FIXTURES: its tests use the tagged audio fixtures, made once per CTest run.
function(kavro_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "TAG_FIXTURES" "" "")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/Support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/KavroPch.h)
  target_compile_definitions(${name} PRIVATE KAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(fixtures "")
  if(ARG_TAG_FIXTURES)
    # One value per property: discovery quotes list items apart, so a two-item ENVIRONMENT breaks.
    set(fixtures ENVIRONMENT_MODIFICATION "KAVRO_TAG_FIXTURES_DIR=set:${KAVRO_TAG_FIXTURES_DIR}"
                 FIXTURES_REQUIRED TagFixtures)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${fixtures})
endfunction()
