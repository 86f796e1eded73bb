#include "render/image/PNGCommon.h"

#include "foundation/Log.h"

namespace zavra::render::png_common {

void OnError(png_structp png, png_const_charp message) {
    Log(kLogError, kLogTagCore, StringFormat("PNG error: %s", message));
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp message) {
    Log(kLogWarn, kLogTagCore, StringFormat("PNG warning: %s", message));
}

void LimitReader(png_structp png) {
    // libpng's documented defaults, set here so that a build of libpng
    // configured without them bounds nothing less.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_cache_max(png, kChunkCacheMax);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    // The ancillary chunks that the colour handling reads (the simplified
    // reader's own list) plus transparency; every other one is skipped.
    static const png_byte kPixelChunks[] = {
        'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'g', 'A', 'M', 'A', '\0', 'i', 'C', 'C', 'P', '\0',
        's', 'B', 'I', 'T', '\0', 's', 'R', 'G', 'B', '\0', 't', 'R', 'N', 'S', '\0',
    };
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kPixelChunks,
                                static_cast<int>(sizeof kPixelChunks / 5));
}

}  // namespace zavra::render::png_common
