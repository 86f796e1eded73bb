# Writes a C++ source that carries a file's bytes as constant data.
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name> -P EmbedResource.cmake
# The source defines zavra::text::<name>() returning the bytes and their count
# (declared in text/EmbeddedResources.h).
if(NOT INPUT OR NOT OUTPUT OR NOT FUNCTION)
  message(FATAL_ERROR "EmbedResource.cmake needs INPUT, OUTPUT and FUNCTION")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
if(byteCount EQUAL 0)
  message(FATAL_ERROR "EmbedResource.cmake: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.\n"
"#include \"text/EmbeddedResources.h\"\n\n"
"namespace zavra::text {\n"
"namespace {\n"
"const unsigned char kBytes[${byteCount}] = {${bytes}};\n"
"}  // namespace\n\n"
"EmbeddedResource ${FUNCTION}() { return {kBytes, sizeof(kBytes)}; }\n\n"
"}  // namespace zavra::text\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
