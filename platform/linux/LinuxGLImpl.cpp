#include "platform/linux/LinuxGLImpl.h"

namespace zavra::platform {

bool LinuxGLImpl::Init() {
    state_ = Ready;
    return true;
}

void LinuxGLImpl::Shutdown() { state_ = None; }

// Neither window kind loses its context, so there is nothing to recover.
bool LinuxGLImpl::Recover() { return true; }

GLImpl* GetGLImpl() {
    static LinuxGLImpl impl;
    return &impl;
}

}  // namespace zavra::platform
