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

}  // namespace zavra::render::png_common
