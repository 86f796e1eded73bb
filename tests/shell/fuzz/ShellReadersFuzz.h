#pragma once
// One input through every reader of outside text in the shell: the package
// metadata, the settings file, a token reply and a telemetry log. The fuzz
// target and the corpus replay test share it.

#include <cstddef>
#include <cstdint>

namespace zavra::test {

void RunShellReaders(const uint8_t* data, size_t size);

}  // namespace zavra::test
