# Helpers shared by every folder's CMakeLists.txt.

# The host layer's own headers and the project's shared headers.
set(ORVU_WIN_INCLUDE ${CMAKE_SOURCE_DIR}/win/include)
set(ORVU_INCLUDE ${CMAKE_SOURCE_DIR}/include)

# orvu_test_dir(NAME LIBS lib...): every *_test.cpp of the calling folder
# becomes one GoogleTest program, its cases registered with CTest. TESTS
# names the test files instead, for a folder that holds several programs.
# SERIAL: the cases run alone, for tests whose peers (the simulated printer)
# keep real time and must not be starved by the rest of the suite.
function(orvu_test_dir name)
  cmake_parse_arguments(A "SERIAL" "" "LIBS;SOURCES;TESTS" ${ARGN})
  if(A_TESTS)
    set(srcs ${A_TESTS})
    _orvu_claim_tests(${A_TESTS})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  list(APPEND srcs ${A_SOURCES})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${ORVU_WIN_INCLUDE} ${ORVU_INCLUDE} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main pthread)
  set(serial "")
  if(A_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVU_BUILD_BIN=${CMAKE_BINARY_DIR}/bin" ${serial})
endfunction()

# orvu_test_sources(TARGET file...): test files of the calling folder built
# into a program another folder defines, whose set-up they need.
function(orvu_test_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  _orvu_claim_tests(${ARGN})
endfunction()

# A folder whose programs name their test files must name them all: a
# *_test.cpp that no program builds fails the configuration instead of
# going untested.
function(_orvu_claim_tests)
  foreach(f IN LISTS ARGN)
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(DIRECTORY APPEND PROPERTY ORVU_CLAIMED_TESTS ${f})
  endforeach()
  get_property(deferred DIRECTORY PROPERTY ORVU_TESTS_CHECK_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY ORVU_TESTS_CHECK_DEFERRED TRUE)
    cmake_language(DEFER CALL _orvu_check_tests)
  endif()
endfunction()
function(_orvu_check_tests)
  get_property(claimed DIRECTORY PROPERTY ORVU_CLAIMED_TESTS)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(f IN LISTS all)
    if(NOT f IN_LIST claimed)
      message(FATAL_ERROR "${f}: no test program builds it; name it in a TESTS list (orvu_test_dir) or in "
                          "orvu_test_sources in ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# orvu_fuzz(NAME SOURCES src... LIBS lib...): a libFuzzer target, built only
# with ORVU_FUZZ; .ci/run runs every program in build/fuzz briefly.
function(orvu_fuzz name)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT ORVU_FUZZ OR TARGET ${name})
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${ORVU_WIN_INCLUDE} ${ORVU_INCLUDE} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY ORVU_FUZZ_TARGETS ${name})
endfunction()

# orvu_exports(TARGET MAPFILE): a deliverable exports exactly what its
# version script lists.
function(orvu_exports target map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} ${ORVU_NO_UNDEFINED})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# Resource scripts: orvu_add_resources(TARGET RCFILE) compiles a script and
# carries its resources inside the target; orvu_resource_module(NAME RCFILE)
# makes a resource-only module file NAME in the bin folder.
include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake OPTIONAL)

# orvu_deliverable(NAME SOURCES src... LIBS lib... MAP exports.map RC res.rc):
# a shared library under the system's own module name (no "lib" prefix),
# exporting exactly what its version script lists.
function(orvu_deliverable name)
  cmake_parse_arguments(A "" "MAP;RC" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_include_directories(${name} PRIVATE ${ORVU_WIN_INCLUDE} ${ORVU_INCLUDE} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(A_MAP)
    orvu_exports(${name} ${A_MAP})
  endif()
  if(A_RC)
    orvu_add_resources(${name} ${A_RC})
  endif()
endfunction()
