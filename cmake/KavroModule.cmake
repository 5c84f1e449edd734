# Sources compile in batches (unity builds): the Qt and standard headers every file includes are
# parsed once a batch instead of once a file. With batches the precompiled header no longer pays
# (measured: LibraryCore 270 CPU-s with it, 225 without; the -O0 batches of the two large test
# programs took 8-20 % longer over one of GoogleTest and Qt), so only a file-by-file build gets it.
option(KAVRO_UNITY "Compile each target's sources in batches" ON)
set(KAVRO_UNITY_BATCH 16 CACHE STRING "Sources per batch of a unity build")
# The largest targets (the libraries and their tests, over four fifths of a build's compile time) in
# batches twice as large: their files share more than the precompiled headers (template code
# instantiated once a batch), so on two cores the build gets shorter; a file-local name two of their
# files share then fails it.
set(KAVRO_UNITY_BATCH_LARGE 32 CACHE STRING "Sources per batch of the largest targets' unity builds")
function(kavro_compile_settings target)
  if(KAVRO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KAVRO_UNITY_BATCH})
  else()
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/KavroPch.h)
  endif()
endfunction()

# kavro_app_program(TARGET): a program built on KavroApp. Its sources parse the same Qt headers
# with the same flags, so it takes KavroApp's precompiled header (cmake/KavroAppPch.h) instead of
# parsing them again: a bench compiles in two thirds of the CPU time.
function(kavro_app_program target)
  target_precompile_headers(${target} REUSE_FROM KavroApp)
  # AUTOMOC's file is empty in most programs; loading the header there costs more than it saves.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# kavro_module(NAME DEPS...): a static library from every source under the folder.
# Sources are globbed so each concern can add its own files without touching the build.
function(kavro_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${sources} ${resources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
  kavro_compile_settings(${name})
endfunction()

# kavro_test(NAME [TAG_FIXTURES] DEPS...): one GoogleTest executable from every test source under
# the folder. TAG_FIXTURES: its tests use the tagged audio fixtures, made once per CTest run.
function(kavro_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "TAG_FIXTURES" "" "")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/Support/TestMain.cpp
                 ${CMAKE_SOURCE_DIR}/tests/Support/FfmpegOnDemand.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock ${CMAKE_DL_LIBS})
  # Every test runs in a process of its own: ffmpeg loads when a test first calls it (see the file).
  set_target_properties(${name} PROPERTIES KAVRO_FFMPEG_ON_DEMAND ON)
  target_link_options(${name} PRIVATE -no-pie)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/Support/FfmpegOnDemand.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  kavro_compile_settings(${name})
  target_compile_definitions(${name} PRIVATE KAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Test code is not worth optimising: -O0 halves its compile time; the code under test keeps its flags.
  target_compile_options(${name} PRIVATE -O0)
  set(fixtures "")
  if(ARG_TAG_FIXTURES)
    # One value per property: discovery quotes list items apart, so a two-item ENVIRONMENT breaks.
    set(fixtures ENVIRONMENT_MODIFICATION "KAVRO_TAG_FIXTURES_DIR=set:${KAVRO_TAG_FIXTURES_DIR}"
                 FIXTURES_REQUIRED TagFixtures)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${fixtures})
  # Read after the discovered tests, so it can give the long ones their cost.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_SOURCE_DIR}/tests/TestCosts.cmake)
endfunction()
