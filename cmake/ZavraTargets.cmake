# Helpers shared by every layer: one static library per top folder, one test
# executable per tested folder.

add_library(zavra_warnings INTERFACE)
target_compile_options(zavra_warnings INTERFACE -Wall -Wextra)

# zavra_library(<target> [SOURCES_DIR <dir>] [DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#               [EXTRA_SOURCES <files...>])
# Collects every .cpp below the calling folder (or SOURCES_DIR) into a static
# library; includes are written from the repository root ("foundation/Log.h").
# A folder without sources yet becomes an interface target carrying its deps.
function(zavra_library target)
  cmake_parse_arguments(ARG "" "SOURCES_DIR" "DEPS;PRIVATE_DEPS;EXTRA_SOURCES" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${ARG_SOURCES_DIR}/*.cpp ${ARG_SOURCES_DIR}/*.c)
  list(APPEND _sources ${ARG_EXTRA_SOURCES})
  if(_sources)
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE zavra_warnings ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# zavra_tests(<target> [LIBS <targets...>] [SOURCES <files...>])
# Builds every *_test.cpp below the calling folder into one GoogleTest
# executable; test cases are discovered when CTest runs. Helpers shared by
# several test files go in SOURCES.
function(zavra_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${target} ${_sources} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock zavra_warnings)
  target_compile_definitions(${target} PRIVATE
    ZAVRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZAVRA_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endfunction()
