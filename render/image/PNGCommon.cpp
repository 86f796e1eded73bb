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

}  // namespace zavra::render::png_common
