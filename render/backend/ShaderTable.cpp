// The ten programs of the OpenGL 2.1 back end. Every program writes
// premultiplied colour; the sources carry no version line, so drivers compile
// them as the GLSL 1.10/1.20 of OpenGL 2.1.

#include "render/backend/ShaderProgramDef.h"

namespace zavra::render {
namespace {

// ---- vertex stages -------------------------------------------------------

constexpr const char* kGuiVertex = R"(
uniform mat4 u_mvp_matrix;
attribute vec2 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_texcoord;
    v_color = a_color;
    gl_Position = u_mvp_matrix * vec4(a_position, 0.0, 1.0);
}
)";

constexpr const char* kCanvasVertex = R"(
uniform mat4 u_mvp_matrix;
attribute vec3 a_position;
attribute vec4 a_color;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = u_mvp_matrix * vec4(a_position, 1.0);
}
)";

// The offset along the gradient axis is linear in the position, so it is
// computed per vertex and interpolated.
constexpr const char* kLinearGradientVertex = R"(
uniform mat4 u_mvp_matrix;
uniform mat3 u_grad_inv_matrix;
uniform vec2 u_grad_p0;
uniform vec2 u_grad_p1;
attribute vec2 a_position;
varying float v_offset;
void main() {
    vec2 pos = (u_grad_inv_matrix * vec3(a_position, 1.0)).xy;
    vec2 u = u_grad_p1 - u_grad_p0;
    vec2 v = pos - u_grad_p0;
    v_offset = dot(u / dot(u, u), v);
    gl_Position = u_mvp_matrix * vec4(a_position, 0.0, 1.0);
}
)";

// Shared by the radial and the complex gradient: the position in gradient space.
constexpr const char* kGradientSpaceVertex = R"(
uniform mat4 u_mvp_matrix;
uniform mat3 u_grad_inv_matrix;
attribute vec2 a_position;
varying vec2 v_position;
void main() {
    v_position = (u_grad_inv_matrix * vec3(a_position, 1.0)).xy;
    gl_Position = u_mvp_matrix * vec4(a_position, 0.0, 1.0);
}
)";

// Shared by the two image programs: the quad is clipped to the box by moving
// its vertices, and the texture coordinates move with them.
constexpr const char* kImageVertex = R"(
uniform mat4 u_mvp_matrix;
uniform vec2 u_clip_mins;
uniform vec2 u_clip_maxs;
uniform vec2 u_uv_scale_min;
uniform vec2 u_uv_scale_max;
attribute vec2 a_position;
attribute vec2 a_texcoord;
varying vec2 v_texcoord;
void main() {
    vec2 t = max(a_position, u_clip_mins);
    vec2 uv = a_texcoord + (t - a_position) * u_uv_scale_min;
    vec2 pos = min(t, u_clip_maxs);
    v_texcoord = uv + (pos - t) * u_uv_scale_max;
    gl_Position = u_mvp_matrix * vec4(pos, 0.0, 1.0);
}
)";

// The text sampler positions its quads exactly like the GUI does.
constexpr const char* kTextSamplerVertex = kGuiVertex;

constexpr const char* kPositionOnlyVertex = R"(
uniform mat4 u_mvp_matrix;
attribute vec2 a_position;
void main() {
    gl_Position = u_mvp_matrix * vec4(a_position, 0.0, 1.0);
}
)";

// Positions are already in clip space.
constexpr const char* kFullscreenVertex = R"(
attribute vec2 a_position;
attribute vec2 a_texcoord;
varying vec2 v_texcoord;
void main() {
    v_texcoord = a_texcoord;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

// ---- fragment stages -----------------------------------------------------

constexpr const char* kGuiFragment = R"(
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    vec4 k = v_color * texture2D(u_texture, v_uv);
    gl_FragColor = vec4(k.rgb * k.a, k.a);
}
)";

constexpr const char* kCanvasFragment = R"(
uniform float u_alpha;
varying vec4 v_color;
void main() {
    float a = v_color.a * u_alpha;
    gl_FragColor = vec4(v_color.rgb * a, a);
}
)";

// Weight of the later of two stops at an offset. Two stops at the same
// offset (a hard edge, or the repeated last stop) would divide 0 by 0 at
// that offset; the step is taken there instead.
#define ZAVRA_STOP_WEIGHT                                         \
    "float stopWeight(float offset, float s0, float s1) {\n"      \
    "    float span = s1 - s0;\n"                                 \
    "    if (span <= 0.0) return offset >= s1 ? 1.0 : 0.0;\n"     \
    "    return clamp((offset - s0) / span, 0.0, 1.0);\n"         \
    "}\n"

constexpr const char* kLinearGradientFragment =
    "uniform vec4 u_grad_colors[2];\n"
    "uniform float u_grad_steps[2];\n"
    "uniform float u_alpha;\n"
    "varying float v_offset;\n" ZAVRA_STOP_WEIGHT R"(
void main() {
    float w = stopWeight(v_offset, u_grad_steps[0], u_grad_steps[1]);
    vec4 k = mix(u_grad_colors[0], u_grad_colors[1], w);
    float a = k.a * u_alpha;
    gl_FragColor = vec4(k.rgb * a, a);
}
)";

// p0 is the focal point, p1 the centre: the offset is the fraction of the way
// from the focal point, along the ray through the fragment, to the circle.
// At the focal point itself the fraction is 0 (the formula gives 0/0 there).
constexpr const char* kRadialGradientFragment =
    "uniform vec2 u_grad_p0;\n"
    "uniform vec2 u_grad_p1;\n"
    "uniform vec4 u_grad_colors[2];\n"
    "uniform float u_grad_steps[2];\n"
    "uniform float u_radius;\n"
    "uniform float u_alpha;\n"
    "varying vec2 v_position;\n" ZAVRA_STOP_WEIGHT R"(
void main() {
    vec2 f = u_grad_p0 - u_grad_p1;
    float c = dot(f, f) - u_radius * u_radius;
    vec2 d = v_position - u_grad_p0;
    float A = dot(d, d);
    float B = 2.0 * dot(f, d);
    float D = B * B - 4.0 * A * c;
    float offset = A > 0.0 ? 2.0 * A / (sqrt(D) - B) : 0.0;
    float w = stopWeight(offset, u_grad_steps[0], u_grad_steps[1]);
    vec4 k = mix(u_grad_colors[0], u_grad_colors[1], w);
    float a = k.a * u_alpha;
    gl_FragColor = vec4(k.rgb * a, a);
}
)";

constexpr const char* kComplexGradientFragment =
    "uniform vec2 u_grad_p0;\n"
    "uniform vec2 u_grad_p1;\n"
    "uniform vec4 u_grad_colors[15];\n"
    "uniform float u_grad_steps[15];\n"
    "uniform float u_radius;\n"
    "uniform float u_alpha;\n"
    "uniform int u_grad_linear;\n"
    "uniform int u_count;\n"
    "uniform int u_spread_repeat;\n"
    "uniform int u_spread_reflect;\n"
    "varying vec2 v_position;\n" ZAVRA_STOP_WEIGHT R"(
float gradientOffset() {
    vec2 u = u_grad_p1 - u_grad_p0;
    vec2 v = v_position - u_grad_p0;
    if (u_grad_linear != 0) {
        return dot(u / dot(u, u), v);
    }
    vec2 f = -u;
    float c = dot(f, f) - u_radius * u_radius;
    float A = dot(v, v);
    float B = 2.0 * dot(f, v);
    float D = B * B - 4.0 * A * c;
    return A > 0.0 ? 2.0 * A / (sqrt(D) - B) : 0.0;
}
void main() {
    float offset = gradientOffset();
    if (u_spread_repeat != 0) {
        offset = abs(fract(offset));
    }
    if (u_spread_reflect != 0) {
        offset = 1.0 - abs(1.0 - 2.0 * fract(abs(offset) * 0.5));
    }
    vec4 k = u_grad_colors[0];
    for (int i = 1; i < 8; ++i) {
        k = mix(k, u_grad_colors[i], stopWeight(offset, u_grad_steps[i - 1], u_grad_steps[i]));
    }
    if (u_count > 8) {
        for (int i = 8; i < 15; ++i) {
            k = mix(k, u_grad_colors[i], stopWeight(offset, u_grad_steps[i - 1], u_grad_steps[i]));
        }
    }
    float a = k.a * u_alpha;
    gl_FragColor = vec4(k.rgb * a, a);
}
)";

// The texture already holds premultiplied colour.
constexpr const char* kImageFragment = R"(
uniform sampler2D u_texture;
uniform float u_alpha;
varying vec2 v_texcoord;
void main() {
    gl_FragColor = texture2D(u_texture, v_texcoord) * u_alpha;
}
)";

// The glyph atlas is a one-channel texture of coverage.
constexpr const char* kTextSamplerFragment = R"(
uniform sampler2D u_texture;
uniform float u_alpha;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    float coverage = texture2D(u_texture, v_uv).r;
    float a = v_color.a * coverage * u_alpha;
    gl_FragColor = vec4(v_color.rgb * a, a);
}
)";

constexpr const char* kTextCanvasFragment = R"(
uniform vec4 u_color;
uniform float u_alpha;
void main() {
    float a = u_color.a * u_alpha;
    gl_FragColor = vec4(u_color.rgb * a, a);
}
)";

// The colour transform works on straight colour: undo the premultiplication,
// transform, clamp, premultiply again.
constexpr const char* kImageCXFragment = R"(
uniform sampler2D u_texture;
uniform float u_alpha;
uniform vec4 u_color_transform_mul;
uniform vec4 u_color_transform_add;
varying vec2 v_texcoord;
void main() {
    vec4 k = texture2D(u_texture, v_texcoord);
    if (k.a != 0.0) {
        k.rgb = k.rgb / k.a;
    }
    k = clamp(k * u_color_transform_mul + u_color_transform_add, 0.0, 1.0);
    k.rgb = k.rgb * k.a;
    gl_FragColor = k * u_alpha;
}
)";

constexpr const char* kFullscreenFragment = R"(
uniform sampler2D u_texture;
uniform float u_alpha;
varying vec2 v_texcoord;
void main() {
    gl_FragColor = texture2D(u_texture, v_texcoord) * u_alpha;
}
)";


constexpr ShaderProgramDef kTable[ProgramId::Count] = {
    {"GUI GLSL 1.20", kGuiVertex, kGuiFragment, 1},
    {"Canvas GLSL 1.20", kCanvasVertex, kCanvasFragment, 2},
    {"Simple linear gradient GLSL 1.20", kLinearGradientVertex, kLinearGradientFragment, 3},
    {"Simple radial gradient GLSL 1.20", kGradientSpaceVertex, kRadialGradientFragment, 4},
    {"Complex gradient GLSL 1.20", kGradientSpaceVertex, kComplexGradientFragment, 5},
    {"Image GLSL 1.20", kImageVertex, kImageFragment, 6},
    {"Text sampler GLSL 1.20", kTextSamplerVertex, kTextSamplerFragment, 7},
    {"Text canvas GLSL 1.20", kPositionOnlyVertex, kTextCanvasFragment, 8},
    {"Image CX GLSL 1.20", kImageVertex, kImageCXFragment, 6},
    {"Fullscreen texture GLSL 1.20", kFullscreenVertex, kFullscreenFragment, 9},
};

// Merged solid fills arrive in clip space with the colour the text canvas
// program would compute (colour times alpha, premultiplied), so both stages
// only pass them on and the pixels equal those of separate draws.
constexpr const char* kMergedFillVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = a_position;
}
)";

constexpr const char* kMergedFillFragment = R"(
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

constexpr ShaderProgramDef kMergedFill = {"Merged fill GLSL 1.20", kMergedFillVertex, kMergedFillFragment, 0};

// Merged gradients: every value the gradient programs take as a uniform
// arrives as a vertex attribute (VertexGradient), equal at every vertex of a
// batch, and both stages compute with the same expressions in the same
// order, so the pixels equal those of the batches drawn one by one. Both
// vertex stages declare the attributes and the varyings of the stop colours
// and of steps, radius and alpha.
#define ZAVRA_MERGED_GRADIENT_INPUTS \
    "attribute vec4 a_mvp0;\n"       \
    "attribute vec4 a_mvp1;\n"       \
    "attribute vec4 a_mvp2;\n"       \
    "attribute vec4 a_mvp3;\n"       \
    "attribute vec3 a_grad0;\n"      \
    "attribute vec3 a_grad1;\n"      \
    "attribute vec3 a_grad2;\n"      \
    "attribute vec4 a_points;\n"     \
    "attribute vec4 a_color;\n"      \
    "attribute vec4 a_color1;\n"     \
    "attribute vec4 a_params;\n"     \
    "attribute vec2 a_position;\n"   \
    "varying vec4 v_color0;\n"       \
    "varying vec4 v_color1;\n"       \
    "varying vec4 v_params;\n"

constexpr const char* kMergedLinearGradientVertex = ZAVRA_MERGED_GRADIENT_INPUTS R"(
varying float v_offset;
void main() {
    mat4 mvp = mat4(a_mvp0, a_mvp1, a_mvp2, a_mvp3);
    mat3 toGradient = mat3(a_grad0, a_grad1, a_grad2);
    vec2 p0 = a_points.xy;
    vec2 p1 = a_points.zw;
    vec2 pos = (toGradient * vec3(a_position, 1.0)).xy;
    vec2 u = p1 - p0;
    vec2 v = pos - p0;
    v_offset = dot(u / dot(u, u), v);
    v_color0 = a_color;
    v_color1 = a_color1;
    v_params = a_params;
    gl_Position = mvp * vec4(a_position, 0.0, 1.0);
}
)";

constexpr const char* kMergedLinearGradientFragment =
    "varying float v_offset;\n"
    "varying vec4 v_color0;\n"
    "varying vec4 v_color1;\n"
    "varying vec4 v_params;\n" ZAVRA_STOP_WEIGHT R"(
void main() {
    float w = stopWeight(v_offset, v_params.x, v_params.y);
    vec4 k = mix(v_color0, v_color1, w);
    float a = k.a * v_params.w;
    gl_FragColor = vec4(k.rgb * a, a);
}
)";

constexpr const char* kMergedRadialGradientVertex = ZAVRA_MERGED_GRADIENT_INPUTS R"(
varying vec2 v_position;
varying vec4 v_points;
void main() {
    mat4 mvp = mat4(a_mvp0, a_mvp1, a_mvp2, a_mvp3);
    mat3 toGradient = mat3(a_grad0, a_grad1, a_grad2);
    v_position = (toGradient * vec3(a_position, 1.0)).xy;
    v_points = a_points;
    v_color0 = a_color;
    v_color1 = a_color1;
    v_params = a_params;
    gl_Position = mvp * vec4(a_position, 0.0, 1.0);
}
)";

constexpr const char* kMergedRadialGradientFragment =
    "varying vec2 v_position;\n"
    "varying vec4 v_points;\n"
    "varying vec4 v_color0;\n"
    "varying vec4 v_color1;\n"
    "varying vec4 v_params;\n" ZAVRA_STOP_WEIGHT R"(
void main() {
    vec2 p0 = v_points.xy;
    vec2 p1 = v_points.zw;
    float radius = v_params.z;
    vec2 f = p0 - p1;
    float c = dot(f, f) - radius * radius;
    vec2 d = v_position - p0;
    float A = dot(d, d);
    float B = 2.0 * dot(f, d);
    float D = B * B - 4.0 * A * c;
    float offset = A > 0.0 ? 2.0 * A / (sqrt(D) - B) : 0.0;
    float w = stopWeight(offset, v_params.x, v_params.y);
    vec4 k = mix(v_color0, v_color1, w);
    float a = k.a * v_params.w;
    gl_FragColor = vec4(k.rgb * a, a);
}
)";

constexpr ShaderProgramDef kMergedGradients[2] = {
    {"Merged linear gradient GLSL 1.20", kMergedLinearGradientVertex, kMergedLinearGradientFragment, 0},
    {"Merged radial gradient GLSL 1.20", kMergedRadialGradientVertex, kMergedRadialGradientFragment, 0},
};

// Bitmap fills: texture coordinates follow the shape's coordinates through
// the texture matrix, so wrapping and filtering are the texture's own.
constexpr const char* kBitmapFillVertex = R"(
uniform mat4 u_mvp_matrix;
uniform mat3 u_tex_matrix;
attribute vec2 a_position;
varying vec2 v_texcoord;
void main() {
    v_texcoord = (u_tex_matrix * vec3(a_position, 1.0)).xy;
    gl_Position = u_mvp_matrix * vec4(a_position, 0.0, 1.0);
}
)";

// Merged textured draws: glyph quads of the atlas and picture tiles, their
// vertices already in clip space (with the clipped texture coordinate of a
// picture), the alpha the separate draws take as a uniform arriving as an
// attribute equal at every vertex of a draw. The fragment stages compute as
// those of the text sampler and image programs, in the same order, so the
// pixels equal those of the separate draws. Both sample texture unit 0.
constexpr const char* kMergedTexturedVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;
attribute float a_params;
varying vec2 v_uv;
varying vec4 v_color;
varying float v_alpha;
void main() {
    v_uv = a_texcoord;
    v_color = a_color;
    v_alpha = a_params;
    gl_Position = a_position;
}
)";

constexpr const char* kMergedGlyphFragment = R"(
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
varying float v_alpha;
void main() {
    float coverage = texture2D(u_texture, v_uv).r;
    float a = v_color.a * coverage * v_alpha;
    gl_FragColor = vec4(v_color.rgb * a, a);
}
)";

constexpr const char* kMergedPictureFragment = R"(
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
varying float v_alpha;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv) * v_alpha;
}
)";

constexpr ShaderProgramDef kMergedTextured[2] = {
    {"Merged glyphs GLSL 1.20", kMergedTexturedVertex, kMergedGlyphFragment, 0},
    {"Merged pictures GLSL 1.20", kMergedTexturedVertex, kMergedPictureFragment, 0},
};

constexpr ShaderProgramDef kBitmapFill = {"Bitmap fill GLSL 1.20", kBitmapFillVertex, kImageCXFragment, 10};

}  // namespace

#undef ZAVRA_STOP_WEIGHT
#undef ZAVRA_MERGED_GRADIENT_INPUTS

const ShaderProgramDef* GetGL21ShaderTable() { return kTable; }
const ShaderProgramDef* GetGL21MergedGradientProgram(bool radial) { return &kMergedGradients[radial ? 1 : 0]; }
const ShaderProgramDef* GetGL21MergedFillProgram() { return &kMergedFill; }
const ShaderProgramDef* GetGL21MergedTexturedProgram(bool picture) { return &kMergedTextured[picture ? 1 : 0]; }
const ShaderProgramDef* GetGL21BitmapFillProgram() { return &kBitmapFill; }

}  // namespace zavra::render
