#pragma once
// The OpenGL 2.1 back end with framebuffer objects and GLSL 1.20 programs.

#include "render/backend/RenderBackendGL.h"

#include <memory>

namespace zavra::render {

class RenderBackendGL21 final : public RenderBackendGL {
public:
    // A new back end, not yet initialised (call Init with the context current).
    static std::unique_ptr<RenderBackendGL21> Create();
    ~RenderBackendGL21() override;

    const ShaderProgramDef* GetShaderTable() const override;
    const ShaderProgramDef* GetMergedFillProgram() const override;
    const ShaderProgramDef* GetMergedGradientProgram(bool radial) const override;
    const ShaderProgramDef* GetMergedTexturedProgram(bool picture) const override;
    const ShaderProgramDef* GetBitmapFillProgram() const override;
    int32_t GetBackendType() const override { return 1; }
    void SetWireframe(bool enabled) override;
    const char* GetFormatName(uint32_t glFormat) const override;
    uint32_t GetPixelFormat(int32_t format) const override;
    uint32_t GetInternalFormat(int32_t format) const override;
    int32_t BytesForInternalFormat(uint32_t internalFormat) const override;

private:
    RenderBackendGL21();
};

}  // namespace zavra::render
