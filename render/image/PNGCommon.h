#pragma once
// libpng's error and warning hooks, shared by the PNG reader and writer.
// Every function that calls into libpng sets its own jump point first, so the
// error hook always jumps into a live frame.

#include <png.h>

namespace zavra::render::png_common {

// Logs "PNG error: %s" and jumps to the structure's jump point.
[[noreturn]] void OnError(png_structp png, png_const_charp message);
// Logs "PNG warning: %s" and lets libpng continue.
void OnWarning(png_structp png, png_const_charp message);

// The most an ancillary chunk may make libpng allocate (an ICC profile, after
// inflating), and the most ancillary chunks it keeps.
inline constexpr png_alloc_size_t kChunkMallocMax = 4 * 1024 * 1024;
inline constexpr png_uint_32 kChunkCacheMax = 32;
// The longest side a read structure accepts (libpng's documented default).
inline constexpr png_uint_32 kMaxSide = 1000000;

// Bounds what a read structure may spend on a file's claims before any chunk
// is read: the picture's sides, the chunks it caches and what a chunk may
// allocate. libpng only warns about a chunk longer than the allocation bound
// (benign errors are warnings on reading) and still allocates its claimed
// length for a text chunk, so every ancillary chunk that cannot change the
// pixels (text, time, sizes, suggested palettes, Exif, unknown chunks) is
// skipped through a small fixed buffer instead of being read into memory.
void LimitReader(png_structp png);

}  // namespace zavra::render::png_common
