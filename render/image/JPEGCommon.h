#pragma once
// libjpeg's error manager, shared by the JPEG reader and writer: every message
// is logged as "JPEG: %s" at WARN, and a fatal error jumps back to the jump
// point of the operation in progress.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace zavra::render::jpeg_common {

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Installs the standard manager with our two hooks; call before creating the codec.
jpeg_error_mgr* InstallErrorManager(ErrorManager& errors);

}  // namespace zavra::render::jpeg_common
