/*
 * Gives the model's integer codes their texts and ties codes and Error records to one shared
 * category object.
 */
#include "zdom2/session/ErrorCategory.h"

namespace zdom2 {

const char* ErrorCategory::name() const noexcept
{
    return "zdom2";
}

std::string ErrorCategory::message(int code) const
{
    // Compared as unsigned so that negative codes fall to the default too.
    switch (static_cast<unsigned>(code)) {
    case 0:
        return "Success";
    case 1:
        return "General error";
    case 2:
        return "Xml load error";
    case 3:
        return "Xml save error";
    case 4:
        return "Commit error";
    // Code 7, kSyncError, lands here as well, so its useful text is the one carried in
    // Error::message.
    default:
        return "Unkown error"; // the system's own spelling
    }
}

const ErrorCategory& GetErrorCategory()
{
    // Error categories compare by address, so all codes must refer to this single object, built on
    // the first call.
    static const ErrorCategory category;
    return category;
}

std::error_code MakeErrorCode(int code)
{
    return std::error_code(code, GetErrorCategory());
}

Error::Error(int code_) : code(code_), category(&GetErrorCategory()) {}

Error::Error(int code_, const std::string& message_) : code(code_), category(&GetErrorCategory()), message(message_)
{
}

} // namespace zdom2
