#pragma once
// Whoever opens the links the engine asks for. The host hands every link to
// the handler the shell registered (the main window controller, which
// announces it and opens it in the desktop's browser); without one the host
// opens it itself.

#include <string>

namespace zavra::platform {

class ZVURLHandler {
public:
    virtual ~ZVURLHandler() = default;
    virtual void OpenURL(const std::string& url) = 0;
};

}  // namespace zavra::platform
