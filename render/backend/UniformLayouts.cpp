/*
 * Gives the uniform names of a shader layout by its id. The tables are compile-time arrays of
 * string literals with static storage, so a returned span stays valid for the whole run and needs
 * no copy. A name's index in its table is its place in the lookup order, so inserting or moving a
 * name shifts the ones after it.
 */
#include "render/backend/UniformLayouts.h"

#include <array>

namespace zavra::render {
namespace {

using namespace std::string_view_literals;

constexpr std::array kGui = {"u_mvp_matrix"sv, "u_texture"sv};
constexpr std::array kCanvas = {"u_mvp_matrix"sv, "u_alpha"sv};
constexpr std::array kLinear = {"u_mvp_matrix"sv, "u_grad_inv_matrix"sv, "u_grad_p0"sv,   "u_grad_p1"sv,
                                "u_grad_colors"sv, "u_grad_steps"sv,     "u_alpha"sv};
constexpr std::array kRadial = {"u_mvp_matrix"sv,  "u_grad_inv_matrix"sv, "u_grad_p0"sv, "u_grad_p1"sv,
                                "u_grad_colors"sv, "u_grad_steps"sv,      "u_radius"sv,  "u_alpha"sv};
// Starts with the eight radial names in the same order, then adds four of its own.
constexpr std::array kComplex = {"u_mvp_matrix"sv,   "u_grad_inv_matrix"sv, "u_grad_p0"sv,       "u_grad_p1"sv,
                                 "u_grad_colors"sv,  "u_grad_steps"sv,      "u_radius"sv,        "u_alpha"sv,
                                 "u_grad_linear"sv,  "u_count"sv,           "u_spread_repeat"sv, "u_spread_reflect"sv};
// The order differs from the fields of ImageUniforms: here the alpha and the texture come before
// the colour transform, there after it.
constexpr std::array kImage = {"u_mvp_matrix"sv,   "u_clip_mins"sv, "u_clip_maxs"sv,
                               "u_uv_scale_min"sv, "u_uv_scale_max"sv, "u_alpha"sv,
                               "u_texture"sv,      "u_color_transform_mul"sv, "u_color_transform_add"sv};
constexpr std::array kTextSampler = {"u_mvp_matrix"sv, "u_alpha"sv, "u_texture"sv};
constexpr std::array kTextCanvas = {"u_mvp_matrix"sv, "u_color"sv, "u_alpha"sv};
constexpr std::array kFullscreen = {"u_alpha"sv, "u_texture"sv};
constexpr std::array kBitmapFill = {"u_mvp_matrix"sv,          "u_tex_matrix"sv, "u_color_transform_mul"sv,
                                    "u_color_transform_add"sv, "u_alpha"sv,      "u_texture"sv};

}  // namespace

// The ids are the default layout values of the uniform structs. Each span has its own table's
// length: layout 4 gives 8 names, layout 9 gives 2.
std::span<const std::string_view> GetUniformNames(int32_t layout) {
    switch (layout) {
        case 1: return kGui;
        case 2: return kCanvas;
        case 3: return kLinear;
        case 4: return kRadial;
        case 5: return kComplex;
        case 6: return kImage;
        case 7: return kTextSampler;
        case 8: return kTextCanvas;
        case 9: return kFullscreen;
        case 10: return kBitmapFill;
        default: return {};
    }
}

}  // namespace zavra::render
