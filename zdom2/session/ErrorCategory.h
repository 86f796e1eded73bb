#pragma once

// The document model's error category "zdom2" and the result record of its
// entry points.

#include <string>
#include <system_error>

namespace zdom2 {

class ErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override;
    // "Success", "General error", "Xml load error", "Xml save error",
    // "Commit error" for 0 to 4; "Unkown error" (sic) for any other code.
    std::string message(int code) const override;
};

// The process-wide instance.
const ErrorCategory& GetErrorCategory();
std::error_code MakeErrorCode(int code);

struct Error {
    enum Code : int {
        kSuccess = 0,
        kGeneralError = 1,
        kXmlLoadError = 2,
        kXmlSaveError = 3,
        kCommitError = 4,
        // Reported by the session's Sync; it has no text of its own.
        kSyncError = 7,
    };

    explicit Error(int code);
    Error(int code, const std::string& message);

    int code;
    // Always the process-wide instance.
    const ErrorCategory* category;
    // Empty on success.
    std::string message;
};

} // namespace zdom2
