#pragma once
// The OpenGL context state on Linux. The window owns the context and makes it
// current; this object only tracks whether the renderer may use it.

#include "foundation/platform/GLImpl.h"

namespace zavra::platform {

class LinuxGLImpl final : public GLImpl {
public:
    bool Init() override;
    void Shutdown() override;
    int GetState() const override { return state_; }
    bool Recover() override;

private:
    int state_ = None;
};

// The process-wide instance.
GLImpl* GetGLImpl();

}  // namespace zavra::platform
