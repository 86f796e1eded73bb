#pragma once
// Start and stop of the foundation: allocators, the registered platform (its
// host), the stream byte-order hooks and the file system's roots. The engine
// calls these unless its caller started the foundation itself; a platform
// registered before Init is started with it.

namespace zavra {

struct EngineInitParams;

class Foundation {
public:
    // False, with an ERROR line, when already started.
    static bool Init(const EngineInitParams& params);
    static void Reset();
    // The file system keeps its roots and the byte-order hooks stay, so both
    // remain usable until the next Init.
    static void Shutdown();
    static bool IsInitialized();
};

}  // namespace zavra
