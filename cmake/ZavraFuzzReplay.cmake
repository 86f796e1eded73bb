# Runs a fuzz target's replay program with TMPDIR pointed at a fresh, empty
# folder, and fails when the program fails or leaves anything there: a
# scratch folder must go with the process that made it.
#   cmake -DPROGRAM=<replay program> -DTMP=<folder> -DSEEDS=<folder> -DCRASHES=<folder> -P ZavraFuzzReplay.cmake
file(REMOVE_RECURSE "${TMP}")
file(MAKE_DIRECTORY "${TMP}")
set(ENV{TMPDIR} "${TMP}")
execute_process(COMMAND "${PROGRAM}" "${SEEDS}" "${CRASHES}" RESULT_VARIABLE result)
file(GLOB left RELATIVE "${TMP}" "${TMP}/*")
file(REMOVE_RECURSE "${TMP}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${result}")
endif()
if(left)
  message(FATAL_ERROR "${PROGRAM} left this in the temporary folder: ${left}")
endif()
