#pragma once
// One row of the constant program table: the row number is the program id of
// draw commands and the shader cache key.

#include <cstdint>

namespace zavra::render {

struct ShaderProgramDef {
    const char* name;
    const char* vertexSource;
    const char* fragmentSource;
    int32_t layout;
};

// Program ids (rows of the table).
namespace ProgramId {
inline constexpr int32_t Gui = 0;
inline constexpr int32_t Canvas = 1;
inline constexpr int32_t LinearGradient = 2;
inline constexpr int32_t RadialGradient = 3;
inline constexpr int32_t ComplexGradient = 4;
inline constexpr int32_t Image = 5;
inline constexpr int32_t TextSampler = 6;
inline constexpr int32_t TextCanvas = 7;
inline constexpr int32_t ImageCX = 8;
inline constexpr int32_t FullscreenTexture = 9;
inline constexpr int32_t Count = 10;
}  // namespace ProgramId

// The ten GLSL 1.20 programs of the OpenGL 2.1 back end.
const ShaderProgramDef* GetGL21ShaderTable();
// The GLSL 1.20 program of merged solid fills (outside the table: no draw
// command names it).
const ShaderProgramDef* GetGL21MergedFillProgram();
// The GLSL 1.20 programs of merged two-stop gradients, linear or radial:
// StreamingBuffer vertices of VertexGradient, no uniforms (layout 0).
const ShaderProgramDef* GetGL21MergedGradientProgram(bool radial);
// The GLSL 1.20 programs of merged glyph quads or picture tiles:
// StreamingBuffer vertices of VertexClipTexture, texture unit 0, no
// uniforms (layout 0).
const ShaderProgramDef* GetGL21MergedTexturedProgram(bool picture);
// The GLSL 1.20 program of bitmap fills in SWF movies (layout 10; outside
// the table too).
const ShaderProgramDef* GetGL21BitmapFillProgram();

}  // namespace zavra::render
