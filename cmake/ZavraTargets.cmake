# Helpers shared by every layer: one static library per top folder, one test
# executable per tested folder.

add_library(zavra_warnings INTERFACE)
target_compile_options(zavra_warnings INTERFACE -Wall -Wextra)

# Test and fuzz replay programs compile their own code at -O1 with line
# tables only (-g1) in the default RelWithDebInfo build: variable-level debug
# information and -O2's extra passes were half of their compile time. The
# libraries they test keep -O2 -g, so the code under test is the code that
# ships; failures still name file and line, and a debugger still steps by
# line through the test code.
add_library(zavra_test_code INTERFACE)
target_compile_options(zavra_test_code INTERFACE "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
# Test programs of a sanitizer build run as the sanitized program runs:
# under AddressSanitizer they keep Mesa's driver loaded and hand the leak
# suppressions to the programs they start, under ThreadSanitizer the race
# suppressions.
if(ZAVRA_SANITIZE)
  target_sources(zavra_test_code INTERFACE ${CMAKE_SOURCE_DIR}/tests/SanitizerSetup.cpp)
  target_compile_definitions(zavra_test_code INTERFACE
    ZAVRA_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tools/lsan-suppressions.txt"
    ZAVRA_TSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tools/tsan-suppressions.txt")
endif()

# zavra_library(<target> [SOURCES_DIR <dir>] [DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#               [EXTRA_SOURCES <files...>] [ALONE <files...>])
# Collects every .cpp below the calling folder (or SOURCES_DIR) into a static
# library; includes are written from the repository root ("foundation/Log.h").
# The collected .cpp files compile in unity groups (zavra_unity_groups), except
# those named in ALONE (relative to the calling folder), whose file-local names
# clash with a neighbour's; EXTRA_SOURCES compile on their own.
# A folder without sources yet becomes an interface target carrying its deps.
function(zavra_library target)
  cmake_parse_arguments(ARG "" "SOURCES_DIR" "DEPS;PRIVATE_DEPS;EXTRA_SOURCES;ALONE" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${ARG_SOURCES_DIR}/*.cpp ${ARG_SOURCES_DIR}/*.c)
  set(_grouped ${_sources})
  list(FILTER _grouped INCLUDE REGEX "\\.cpp$")
  foreach(_alone IN LISTS ARG_ALONE)
    list(REMOVE_ITEM _grouped ${CMAKE_CURRENT_SOURCE_DIR}/${_alone})
  endforeach()
  list(APPEND _sources ${ARG_EXTRA_SOURCES})
  if(_sources)
    add_library(${target} STATIC ${_sources})
    zavra_unity_groups(${target} ${_grouped})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE zavra_warnings ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# Library sources and test files compile in unity groups: each folder's
# files of one target, in name order, are split into groups of at most
# ZAVRA_UNITY_SIZE, and each group is one translation unit that includes its
# files. gtest, the standard library and the project headers a folder's files
# share are then parsed and their inline code compiled once per group instead
# of once per file, while a change to one file rebuilds only its group. The group files include the tests by
# their path from the repository root (found through the root include folder),
# not by absolute path: __FILE__ in every assertion then stays the same in a
# clone in another folder, which keeps ccache hits there. Files in one group
# share a translation unit, so their file-local helpers need distinct names.
# Test files find the checkout's folders at run time (tests/TestPaths.h), so
# none holds an absolute path.
# -DZAVRA_UNITY=OFF compiles every file on its own.
option(ZAVRA_UNITY "Compile library sources and test files in unity groups" ON)
set(ZAVRA_UNITY_SIZE 6 CACHE STRING "Most files in one unity group")

function(zavra_unity_groups target)
  if(NOT ZAVRA_UNITY)
    return()
  endif()
  set(_by_folder)
  foreach(_source IN LISTS ARGN)
    file(RELATIVE_PATH _relative ${CMAKE_SOURCE_DIR} ${_source})
    get_filename_component(_folder ${_relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER ${_folder} _key)
    list(APPEND _files_${_key} ${_relative})
    list(APPEND _by_folder ${_key})
  endforeach()
  list(REMOVE_DUPLICATES _by_folder)
  foreach(_key IN LISTS _by_folder)
    set(_files ${_files_${_key}})
    list(SORT _files)
    list(LENGTH _files _count)
    if(_count LESS 2)
      continue()
    endif()
    # Groups of nearly equal size, none above ZAVRA_UNITY_SIZE.
    math(EXPR _groups "(${_count} + ${ZAVRA_UNITY_SIZE} - 1) / ${ZAVRA_UNITY_SIZE}")
    set(_index 0)
    foreach(_relative IN LISTS _files)
      math(EXPR _group "${_index} * ${_groups} / ${_count}")
      string(APPEND _text_${_group} "#include \"${_relative}\"\n")
      set_source_files_properties(${CMAKE_SOURCE_DIR}/${_relative} TARGET_DIRECTORY ${target}
        PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR _index "${_index} + 1")
    endforeach()
    math(EXPR _last "${_groups} - 1")
    foreach(_group RANGE ${_last})
      set(_unity ${CMAKE_CURRENT_BINARY_DIR}/unity/${_key}_${_group}.cpp)
      file(WRITE ${_unity}.new "// Unity group of ${target}, written by CMake.\n${_text_${_group}}")
      file(COPY_FILE ${_unity}.new ${_unity} ONLY_IF_DIFFERENT)
      file(REMOVE ${_unity}.new)
      target_sources(${target} PRIVATE ${_unity})
      list(APPEND _written ${_unity})
      unset(_text_${_group})
    endforeach()
  endforeach()
  # Groups of an earlier layout go, so the folder shows only what is built.
  file(GLOB _old ${CMAKE_CURRENT_BINARY_DIR}/unity/*.cpp)
  foreach(_unity IN LISTS _old)
    if(NOT _unity IN_LIST _written)
      file(REMOVE ${_unity})
    endif()
  endforeach()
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
  zavra_unity_groups(${target} ${_sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock zavra_warnings
    zavra_test_code)
  # The checkout's folders reach the tests through one small generated file
  # (tests/TestPaths.h), so no test file holds an absolute path.
  set(_paths ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(WRITE ${_paths}.new "// Folders of ${target}, written by CMake.\n"
    "#include \"tests/TestPaths.h\"\n"
    "const char* zavra::test::SourceDir() { return \"${CMAKE_SOURCE_DIR}\"; }\n"
    "const char* zavra::test::TestBinaryDir() { return \"${CMAKE_CURRENT_BINARY_DIR}\"; }\n")
  file(COPY_FILE ${_paths}.new ${_paths} ONLY_IF_DIFFERENT)
  file(REMOVE ${_paths}.new)
  target_sources(${target} PRIVATE ${_paths})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endfunction()
