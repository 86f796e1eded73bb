#pragma once
// Draws Dear ImGui draw data through the renderer's back end with the GUI
// program, for any GUI context: the debug panels' and the application
// shell's bars each keep one. It owns the program, the vertex buffer and the
// texture of one font atlas. A draw command's texture id is a
// render::TextureObject*; null stands for the font texture. Colours are
// blended as premultiplied alpha. Frame thread only; the renderer must
// exist while resources are made, used and released.

#include <cstdint>

struct ImDrawData;
struct ImFontAtlas;

namespace zavra::render {
class ShaderObject;
class TextureObject;
class VertexBufferObject;
}  // namespace zavra::render

namespace zavra::gui {

class DrawDataRenderer {
public:
    DrawDataRenderer() = default;
    ~DrawDataRenderer();
    DrawDataRenderer(const DrawDataRenderer&) = delete;
    DrawDataRenderer& operator=(const DrawDataRenderer&) = delete;

    // Makes the program, the vertex buffer and the atlas's texture (and sets
    // it as the atlas's texture id); false without a renderer back end.
    bool CreateResources(ImFontAtlas& fonts);
    void ReleaseResources();
    bool HasResources() const { return shader_ != nullptr && vertexBuffer_ != nullptr && fontTexture_ != nullptr; }
    render::TextureObject* FontTexture() const { return fontTexture_; }

    // Draws `data` over the renderer's whole viewport, the GUI's display
    // size (points) mapped onto it.
    void Draw(const ImDrawData* data, float displayWidth, float displayHeight);

private:
    render::ShaderObject* shader_ = nullptr;
    render::TextureObject* fontTexture_ = nullptr;
    render::VertexBufferObject* vertexBuffer_ = nullptr;
};

}  // namespace zavra::gui
