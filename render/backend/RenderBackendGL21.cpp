/*
 * Supplies the parts of the OpenGL back end that depend on version 2.1: the shader program tables,
 * the texture formats, the format names and sizes, and wireframe drawing. A texture format code
 * goes through one table that yields both the client pixel format and the sized storage format, so
 * the two stay matched. The storage format can then be passed to the byte count, which takes GL
 * constants and not format codes. The class keeps no data of its own here; state and object
 * handling are inherited from RenderBackendGL.
 */
#include "render/backend/RenderBackendGL21.h"

#include "foundation/Log.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/ShaderProgramDef.h"

namespace zavra::render {
namespace {

// The pixel format describes the data handed to GL, the internal format how GL stores it. Code 1,
// for example, pairs GL_LUMINANCE_ALPHA with GL_LUMINANCE8_ALPHA8, which BytesForInternalFormat
// counts as 2 bytes a texel.
struct TextureFormatRow {
    GLenum pixelFormat;
    GLenum internalFormat;
};

// Indexed by TextureFormat code; any other code is RGBA.
constexpr TextureFormatRow kTextureFormats[] = {
    {GL_LUMINANCE, GL_LUMINANCE8},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE8_ALPHA8},
    {GL_RGB, GL_RGB8},
    {GL_RGBA, GL_RGBA8},
};

// The range test comes before the lookup, so -1 or 4 gives row 3 and never reads outside the
// table. The reference stays valid because the table is static.
const TextureFormatRow& FormatRow(int32_t format) {
    if (format < 0 || format > 3) return kTextureFormats[3];
    return kTextureFormats[format];
}

}  // namespace

// The constructor is private, so std::make_unique could not reach it; the object is made here and
// owned by the caller at once.
std::unique_ptr<RenderBackendGL21> RenderBackendGL21::Create() {
    return std::unique_ptr<RenderBackendGL21>(new RenderBackendGL21());
}

RenderBackendGL21::RenderBackendGL21() { Log(kLogInfo, kLogTagCore, "Renderer Backend GL 2.1 intialize"); }

RenderBackendGL21::~RenderBackendGL21() { Log(kLogInfo, kLogTagCore, "Renderer Backend GL 2.1 shutdown"); }

const ShaderProgramDef* RenderBackendGL21::GetShaderTable() const { return GetGL21ShaderTable(); }
const ShaderProgramDef* RenderBackendGL21::GetMergedFillProgram() const { return GetGL21MergedFillProgram(); }
const ShaderProgramDef* RenderBackendGL21::GetMergedTexturedProgram(bool picture) const {
    return GetGL21MergedTexturedProgram(picture);
}
const ShaderProgramDef* RenderBackendGL21::GetMergedGradientProgram(bool radial) const {
    return GetGL21MergedGradientProgram(radial);
}
const ShaderProgramDef* RenderBackendGL21::GetBitmapFillProgram() const { return GetGL21BitmapFillProgram(); }

// The polygon mode is context state: it holds for every later draw until it is set again.
void RenderBackendGL21::SetWireframe(bool enabled) { glPolygonMode(GL_FRONT_AND_BACK, enabled ? GL_LINE : GL_FILL); }

// Returns string literals, so the caller must not free them.
const char* RenderBackendGL21::GetFormatName(uint32_t glFormat) const {
    switch (glFormat) {
        case GL_COLOR_INDEX: return "GL_COLOR_INDEX";
        case GL_DEPTH_COMPONENT: return "GL_DEPTH_COMPONENT";
        case GL_RED: return "GL_RED";
        case GL_GREEN: return "GL_GREEN";
        case GL_BLUE: return "GL_BLUE";
        case GL_ALPHA: return "GL_ALPHA";
        case GL_RGB: return "GL_RGB";
        case GL_RGBA: return "GL_RGBA";
        case GL_LUMINANCE: return "GL_LUMINANCE";
        case GL_LUMINANCE_ALPHA: return "GL_LUMINANCE_ALPHA";
        case GL_ALPHA8: return "GL_ALPHA8";
        case GL_LUMINANCE8: return "GL_LUMINANCE8";
        case GL_LUMINANCE8_ALPHA8: return "GL_LUMINANCE8_ALPHA8";
        case GL_INTENSITY: return "GL_INTENSITY";
        case GL_INTENSITY8: return "GL_INTENSITY8";
        case GL_RGB8: return "GL_RGB8";
        case GL_RGBA4: return "GL_RGBA4";
        case GL_RGBA8: return "GL_RGBA8";
        case GL_BGR: return "GL_BGR";
        case GL_BGRA: return "GL_BGRA";
        case GL_DEPTH_COMPONENT16: return "GL_DEPTH_COMPONENT16";
        case GL_DEPTH_COMPONENT24: return "GL_DEPTH_COMPONENT24";
        case GL_DEPTH_COMPONENT32: return "GL_DEPTH_COMPONENT32";
        default: return "<unknown format>";
    }
}

uint32_t RenderBackendGL21::GetPixelFormat(int32_t format) const { return FormatRow(format).pixelFormat; }

uint32_t RenderBackendGL21::GetInternalFormat(int32_t format) const { return FormatRow(format).internalFormat; }

int32_t RenderBackendGL21::BytesForInternalFormat(uint32_t internalFormat) const {
    switch (internalFormat) {
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_ALPHA8:
        case GL_LUMINANCE8:
        case GL_INTENSITY:
        case GL_INTENSITY8:
            return 1;
        case GL_DEPTH_COMPONENT:
        case GL_LUMINANCE_ALPHA:
        case GL_LUMINANCE8_ALPHA8:
        case GL_RGBA4:
        case GL_DEPTH_COMPONENT16:
            return 2;
        // Three-channel formats count four bytes, as drivers store them.
        case GL_RGB:
        case GL_RGBA:
        case GL_RGB8:
        case GL_RGBA8:
        case GL_DEPTH_COMPONENT24:
        case GL_DEPTH_COMPONENT32:
            return 4;
        // An unlisted format is logged and still counted as 4 bytes, so a caller adding up sizes
        // gets a usable number and not zero.
        default:
            Log(kLogWarn, kLogTagCore,
                StringFormat("RenderBackendGL21::BytesForInternalFormat: unknown format %d",
                             static_cast<int>(internalFormat)));
            return 4;
    }
}

}  // namespace zavra::render
