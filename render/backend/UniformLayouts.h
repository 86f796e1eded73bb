#pragma once
// The uniform records that ShaderObject::SetUniforms uploads, one per layout.
// Each starts with its layout id so whoever keeps a record knows its kind.
// Matrices are column-major; colours are r, g, b, a in 0..1.

#include <cstdint>
#include <span>
#include <string_view>

namespace zavra::render {

inline constexpr int32_t kMaxGradientStops = 15;

struct GuiUniforms {
    int32_t layout = 1;
    float mvp[16] = {};
    int32_t textureUnit = 0;
};

struct CanvasUniforms {
    int32_t layout = 2;
    float mvp[16] = {};
    float alpha = 1.0f;
};

struct LinearGradientUniforms {
    int32_t layout = 3;
    float mvp[16] = {};
    float gradInvMatrix[9] = {};
    float p0[2] = {};
    float p1[2] = {};
    float colors[2 * 4] = {};
    float steps[2] = {};
    float alpha = 1.0f;
};

struct RadialGradientUniforms {
    int32_t layout = 4;
    float mvp[16] = {};
    float gradInvMatrix[9] = {};
    float p0[2] = {};  // focal point
    float p1[2] = {};  // centre
    float colors[2 * 4] = {};
    float steps[2] = {};
    float radius = 0.0f;
    float alpha = 1.0f;
};

// Up to 15 stops; unused entries repeat the last stop.
struct ComplexGradientUniforms {
    int32_t layout = 5;
    float mvp[16] = {};
    float gradInvMatrix[9] = {};
    float p0[2] = {};
    float p1[2] = {};
    float colors[kMaxGradientStops * 4] = {};
    float steps[kMaxGradientStops] = {};
    float radius = 0.0f;
    float alpha = 1.0f;
    int32_t linear = 0;
    int32_t count = 0;
    int32_t spreadRepeat = 0;
    int32_t spreadReflect = 0;
};

// Images with an optional colour transform; the quad is clipped to
// [clipMins, clipMaxs] with its texture coordinates moved along.
struct ImageUniforms {
    int32_t layout = 6;
    float mvp[16] = {};
    float clipMins[2] = {};
    float clipMaxs[2] = {};
    float uvScaleMin[2] = {};
    float uvScaleMax[2] = {};
    float colorTransformMul[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colorTransformAdd[4] = {};
    float alpha = 1.0f;
    int32_t textureUnit = 0;
};

struct TextSamplerUniforms {
    int32_t layout = 7;
    float mvp[16] = {};
    float alpha = 1.0f;
    int32_t textureUnit = 0;
};

struct TextCanvasUniforms {
    int32_t layout = 8;
    float mvp[16] = {};
    float color[4] = {};
    float alpha = 1.0f;
};

struct FullscreenUniforms {
    int32_t layout = 9;
    float alpha = 1.0f;
    int32_t textureUnit = 0;
};

// Bitmap fills of SWF movies: the texture coordinate is the texture matrix
// applied to the vertex position; colour transform as for images.
struct BitmapFillUniforms {
    int32_t layout = 10;
    float mvp[16] = {};
    float texMatrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float colorTransformMul[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colorTransformAdd[4] = {};
    float alpha = 1.0f;
    int32_t textureUnit = 0;
};

// The uniforms of a layout (1-10) in the order their locations are looked up;
// empty for any other layout.
std::span<const std::string_view> GetUniformNames(int32_t layout);

}  // namespace zavra::render
