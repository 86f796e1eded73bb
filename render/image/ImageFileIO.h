#pragma once
// File plumbing shared by the decoders and writers.

#include <cstdint>
#include <vector>

namespace zavra {
class File;
class Path;
}  // namespace zavra

namespace zavra::render::image {

// Reads count bytes from the file's start with one read and puts the file back
// at offset 0; false when the file is shorter.
bool ReadFileHead(File& file, void* buffer, int32_t count);
// The whole file from its start in one read; false (logged with `who`) when it
// cannot be read or is larger than an int32 can count.
bool ReadWholeFile(File& file, std::vector<uint8_t>& bytes, const char* who);
// Writes the bytes under a temporary name beside the target and renames it into
// place, so a reader never sees a half-written file under the target's name.
// True only when every byte was written and the rename succeeded.
bool WriteFileReplacing(const Path& path, const void* data, int64_t size);

}  // namespace zavra::render::image
