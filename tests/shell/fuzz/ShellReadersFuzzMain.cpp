// libFuzzer entry over the shell's readers of outside text.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/shell/fuzz/ShellReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bad input logs by design; printed, it would fill the disk and slow the
    // fuzzer down.
    zavra::fuzz::SilenceLog();
    zavra::test::RunShellReaders(data, size);
    return 0;
}
