/*
 * Starts and stops the foundation behind one flag that the methods share. Init runs its steps in a
 * fixed order, while Reset and Shutdown refuse with an error line when the flag is clear. A
 * platform is optional: each step looks it up afresh and is skipped when the lookup gives null.
 */
#include "foundation/Foundation.h"

#include <memory>

#include "foundation/Allocator.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Stream.h"
#include "foundation/platform/PlatformInterface.h"

namespace zavra {

namespace {

bool g_initialized = false;

}  // namespace

bool Foundation::Init(const EngineInitParams& params) {
    Log(kLogInfo, kLogTagCore, "======== Foundation init ========");
    if (g_initialized) {
        Log(kLogError, kLogTagCore, "Foundation::Init: already initialized");
        return false;
    }
    InitAllocators();
    if (std::shared_ptr<PlatformInterface> platform = PlatformInterface::Get()) {
        platform->Init();
    }
    InstallByteOrderHooks();
    GetFileSystem().Init(params);
    // Set last, so an exception from an earlier step leaves the flag clear.
    g_initialized = true;
    Log(kLogInfo, kLogTagCore, "Foundation initialized.");
    return true;
}

void Foundation::Reset() {
    Log(kLogInfo, kLogTagCore, "======== Foundation Reset ========");
    if (!g_initialized) {
        Log(kLogError, kLogTagCore, "Foundation::Reset: Foundation is not initialized");
        return;
    }
    // Only the platform is reset. The flag stays set, so Init still refuses until Shutdown has
    // run.
    if (std::shared_ptr<PlatformInterface> platform = PlatformInterface::Get()) {
        platform->Reset();
    }
    Log(kLogInfo, kLogTagCore, "Foundation Reset complete.");
}

void Foundation::Shutdown() {
    Log(kLogInfo, kLogTagCore, "======== Foundation shutdown ========");
    if (!g_initialized) {
        Log(kLogError, kLogTagCore, "Foundation::Shutdown: Foundation is not initialized");
        return;
    }
    // The shared_ptr lives only inside this if, so this reference is dropped before the allocators
    // shut down.
    if (std::shared_ptr<PlatformInterface> platform = PlatformInterface::Get()) {
        platform->Shutdown();
    }
    ShutdownAllocators();
    g_initialized = false;
    Log(kLogInfo, kLogTagCore, "Foundation shutdown complete.");
}

bool Foundation::IsInitialized() { return g_initialized; }

}  // namespace zavra
