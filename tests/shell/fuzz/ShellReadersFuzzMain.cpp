// libFuzzer entry over the shell's readers of outside text.

#include <cstddef>
#include <cstdint>

#include "tests/shell/fuzz/ShellReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::test::RunShellReaders(data, size);
    return 0;
}
