#pragma once
// Opens web links with the desktop's default handler (xdg-open). Only
// absolute http and https URLs are passed on, and each goes to the handler as
// one argument of its own, never through a shell.

#include <string>

namespace zavra::platform {

class UrlOpener {
public:
    // `program` is looked up on PATH when it has no "/".
    explicit UrlOpener(std::string program = "xdg-open");

    // Starts the handler and returns without waiting for it; false (with an
    // error logged) when the URL is refused or the handler cannot start.
    bool Open(const std::string& url) const;

private:
    std::string program_;
};

}  // namespace zavra::platform
