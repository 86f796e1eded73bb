#pragma once
// The state of the platform's OpenGL context as the engine sees it; the
// registered platform hands out its one instance (PlatformInterface).

namespace zavra::platform {

class GLImpl {
public:
    enum State : int { None = 0, Ready = 2, Lost = 3 };

    virtual ~GLImpl() = default;
    // Prepares the context for the renderer; true when it is ready.
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual int GetState() const = 0;
    // Tries to bring a lost context back; true on success.
    virtual bool Recover() = 0;
};

}  // namespace zavra::platform
