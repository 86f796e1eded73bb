# Fuzz targets: every reader of outside bytes has one, a source file that
# defines LLVMFuzzerTestOneInput, beside a committed corpus folder with
# "seeds/" (small inputs made by our tests or by hand) and "crashes/" (inputs
# that once failed, kept after the fix).
#
# -DZAVRA_FUZZ=ON (clang only): every library and each target is built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the targets are
# libFuzzer programs, run by hand (see the README).
# Otherwise (the normal gcc build): each target is a plain replay program, the
# same source with tests/fuzz/FuzzReplayMain.cpp, which CTest runs over the
# seeds and the saved crash inputs, so a fixed crash stays fixed, with TMPDIR
# pointed at a folder of its own that must be empty when it ends. The
# fuzz_targets_listed test checks that every source defining
# LLVMFuzzerTestOneInput is the entry of a target here, so fuzz_targets
# builds them all.
option(ZAVRA_FUZZ "Build the fuzz targets as libFuzzer programs with sanitizers (needs clang)" OFF)
if(ZAVRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZAVRA_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

add_custom_target(fuzz_targets)

# zavra_fuzz_target(<name> SOURCE <files...> CORPUS <folder> LIBS <targets...>)
# The first source defines LLVMFuzzerTestOneInput; the others are what it
# shares with a test program.
function(zavra_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCE;LIBS" ${ARGN})
  list(GET ARG_SOURCE 0 entry)
  set_property(GLOBAL APPEND PROPERTY ZAVRA_FUZZ_ENTRIES "${entry}")
  if(ZAVRA_FUZZ)
    add_executable(${name} ${ARG_SOURCE})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzReplayMain.cpp)
    target_link_libraries(${name} PRIVATE zavra_test_code)
    # Through a script that also checks the temporary folder is left empty.
    add_test(NAME ${name}_replay
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DTMP=${CMAKE_CURRENT_BINARY_DIR}/${name}_tmp
              -DSEEDS=${ARG_CORPUS}/seeds -DCRASHES=${ARG_CORPUS}/crashes -P ${CMAKE_SOURCE_DIR}/cmake/ZavraFuzzReplay.cmake)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zavra_warnings)
  add_dependencies(fuzz_targets ${name})
endfunction()
