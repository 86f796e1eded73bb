#pragma once
// Compiles the program of one table row for the shader cache. A program that
// fails is reported once and not compiled again: its sources never change.

#include "render/caches/FixedCapacityPolicy.h"

#include <cstdint>

namespace zavra::render {

class RenderBackend;
class ShaderObject;
struct ShaderProgramDef;

class ShaderLoader {
public:
    using Object = ShaderObject;
    using Desc = ShaderProgramDef;
    static constexpr bool kRetryFailedLoads = false;

    explicit ShaderLoader(RenderBackend* backend = nullptr) : backend_(backend) {}
    void SetBackend(RenderBackend* backend) { backend_ = backend; }
    bool CanLoad() const { return backend_ != nullptr; }

    // Null when the program does not compile or link, after logging the
    // compiler's messages.
    ShaderObject* Load(const ShaderProgramDef& row) const;
    void Unload(ShaderObject* shader) const;
    // Programs are not counted against the budget.
    uint64_t GetSize(const ShaderObject*) const { return 0; }

private:
    RenderBackend* backend_;
};

// The renderer's programs by program id, within a 1 MiB budget.
using ShaderCache = FixedCapacityPolicy<ShaderLoader>;
inline constexpr uint64_t kShaderCacheCapacity = CacheCapacity(1024.0f * 1024.0f);

}  // namespace zavra::render
