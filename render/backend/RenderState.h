#pragma once
// The GPU state one draw command needs: blending, stencil mask or test, and
// scissoring. Applied by RenderBackend::SetRenderState; compared field by
// field so the renderer re-applies it only when it changes.

#include <cstdint>

namespace zavra::render {

// Blend factor codes of RenderState::srcFactor and dstFactor.
namespace BlendFactor {
inline constexpr uint32_t One = 0;
inline constexpr uint32_t SrcAlpha = 1;
inline constexpr uint32_t OneMinusSrcAlpha = 2;
inline constexpr uint32_t Zero = 3;
}  // namespace BlendFactor

// Stencil test codes of RenderState::stencilFunc; unknown codes act as Always.
namespace StencilFunc {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Never = 1;
inline constexpr uint32_t Always = 2;
inline constexpr uint32_t Less = 3;
inline constexpr uint32_t LessEqual = 4;
inline constexpr uint32_t Equal = 5;
inline constexpr uint32_t GreaterEqual = 6;
inline constexpr uint32_t Greater = 7;
inline constexpr uint32_t NotEqual = 8;
}  // namespace StencilFunc

struct RenderState {
    bool blend = false;
    uint32_t srcFactor = BlendFactor::One;
    uint32_t dstFactor = BlendFactor::One;
    // Not 0: a mask pass writing this value into the stencil buffer for every
    // fragment drawn, with colour and depth writes off.
    uint32_t stencilWrite = 0;
    // Compares stencilRef with the stored value; the stored value is kept.
    uint32_t stencilFunc = StencilFunc::None;
    uint32_t stencilRef = 0;
    bool scissor = false;

    friend bool operator==(const RenderState&, const RenderState&) = default;
};

}  // namespace zavra::render
