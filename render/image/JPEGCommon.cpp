/*
 * Routes libjpeg's messages to the log and turns its fatal errors into a longjmp, so callers must
 * have called setjmp before any codec call.
 */
#include "render/image/JPEGCommon.h"

#include "foundation/Log.h"

namespace zavra::render::jpeg_common {
namespace {

void OutputMessage(j_common_ptr codec) {
    char text[JMSG_LENGTH_MAX];
    (*codec->err->format_message)(codec, text);
    Log(kLogWarn, kLogTagCore, StringFormat("JPEG: %s", text));
}

[[noreturn]] void ErrorExit(j_common_ptr codec) {
    (*codec->err->output_message)(codec);
    // The cast holds only while manager stays the first member of ErrorManager. libjpeg requires
    // that error_exit never returns.
    auto* errors = reinterpret_cast<ErrorManager*>(codec->err);
    std::longjmp(errors->jump, 1);
}

}  // namespace

jpeg_error_mgr* InstallErrorManager(ErrorManager& errors) {
    jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
    manager->output_message = &OutputMessage;
    manager->error_exit = &ErrorExit;
    return manager;
}

}  // namespace zavra::render::jpeg_common
