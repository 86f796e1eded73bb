/*
 * Draws one frame of a playing SWF movie through the GL backend, with models, text and textures
 * kept in a cache between frames. Init must have succeeded first; Display then sets up the frame's
 * state and hands this object to the movie, which calls back with shapes and with masks to push
 * and pop. Shapes, glyphs and mask parts meet in DrawModel, which picks a level of detail and
 * sends its batches out as plain or bitmap fills. Masks live in the stencil buffer as nesting
 * levels, so pushes and pops must pair up.
 */
#include "entities/MovieDrawer.h"

#include <algorithm>
#include <cmath>

#include "entities/xvg/SWFBitmapExport.h"
#include "entities/xvg/SWFLoaderImpl.h"
#include "swf/font/DEFINETEXT.h"
#include "entities/xvg/SWFShapeExporter.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/TextureObject.h"
#include "render/backend/UniformLayouts.h"
#include "render/backend/VertexBufferObject.h"
#include "render/image/ImageBuffer.h"
#include "render/shapes/FillMaterial.h"
#include "render/shapes/TessellatorResult.h"

namespace zavra::render {

using ::xvg::player::Affine;

namespace {

// A bitmap fill stands in the vector shape as a solid colour no SWF style can
// give (red -1), its green the index of the fill in the shape's list.
FillStyle BitmapMarker(size_t index) { return FillStyle::Solid(Color(-1.0f, static_cast<float>(index), 0.0f, 1.0f)); }

// Undoes BitmapMarker: fill 2 was stored as the colour (-1, 2, 0, 1) and gives back 2. index is
// written only when the result is true.
bool ReadBitmapMarker(const FillStyle& fill, size_t& index) {
    if (fill.stops.size() != 1 || fill.stops[0].color.r != -1.0f) return false;
    index = static_cast<size_t>(fill.stops[0].color.g);
    return true;
}

// Rows of width x 4 bytes one after the other, as the texture takes them.
std::vector<uint8_t> PackedRows(const ImageBuffer& image) {
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(image.height));
    // Going through Row() for each line keeps the result tight however the image spaces its own
    // rows.
    for (int32_t y = 0; y < image.height; ++y)
        std::copy_n(image.Row(y), rowBytes, rows.data() + static_cast<size_t>(y) * rowBytes);
    return rows;
}

// Texture coordinates from shape coordinates (pixels of the movie): back
// through the fill's bitmap matrix (bitmap pixels to twips), then divided by
// the bitmap's size. Column by column; false for a matrix without inverse.
bool TextureMatrix(const ::xvg::swf::MATRIX& fill, int32_t width, int32_t height, float out[9]) {
    const Affine m = Affine::From(fill);
    const double det = m.a * m.d - m.b * m.c;
    // Written as a negated comparison so that a NaN determinant is refused too.
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
    // The 2x2 part is inverted for x' = a*x + c*y + tx and y' = b*x + d*y + ty; the offset is then
    // carried back through that inverse.
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    const double itx = -(ia * m.tx + ic * m.ty), ity = -(ib * m.tx + id * m.ty);
    const double w = width, h = height;
    // The factor 20 takes shape pixels to twips; the offset is already in bitmap pixels and gets
    // none. Example: a = d = 20, tx = 200, bitmap 64 wide. Then ia = 0.05 and itx = -10, so u = x
    // / 64 - 10 / 64: pixel 10 of the shape gives 0 and pixel 42 gives 0.5.
    const double columns[9] = {20.0 * ia / w, 20.0 * ib / h, 0.0, 20.0 * ic / w, 20.0 * id / h, 0.0,
                               itx / w,       ity / h,       1.0};
    for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(columns[i]);
    return true;
}

}  // namespace

// Textures are released through the backend, so the cache has to go while the backend still
// exists. Entries without a texture are bitmaps that could not be loaded.
MovieShapeCache::~MovieShapeCache() {
    RenderBackend* backend = Renderer::GetBackend();
    if (backend == nullptr) return;
    for (auto& [id, bitmap] : bitmaps_) {
        if (bitmap.texture != nullptr) backend->DestroyTexture(bitmap.texture);
    }
}

// The recording is replayed only when the key has no model yet; later calls return the stored one
// and ignore the argument. Since the key is an address, it must keep naming the same shape for as
// long as the cache lives, or an old model would be drawn for a new shape.
MovieShapeCache::Entry& MovieShapeCache::Get(const void* key, const ::xvg::player::ShapeRecording& recording) {
    Entry& entry = shapes_[key];
    if (!entry.model) {
        // The converter's shape exporter, in pixels (twips / 20).
        xvg::XVGShape converted;
        {
            std::vector<::xvg::swf::FILLSTYLE>& fills = entry.bitmapFills;
            xvg::SWFShapeExporter exporter(converted, 0.05, [&fills](const ::xvg::swf::FILLSTYLE& fill) {
                fills.push_back(fill);
                return BitmapMarker(fills.size() - 1);
            });
            recording.Replay(exporter);
        }
        entry.model = std::make_unique<ShapeModel>(converted.shape);
    }
    return entry;
}

// Lays a text out once per character and returns the kept result afterwards, even when it holds no
// glyphs. Edit text is filled by LayOutEditText; static text goes through the converter below.
MovieShapeCache::Text& MovieShapeCache::GetText(const ::xvg::player::Character& character,
                                                const ::xvg::player::MovieDefinition& definition) {
    auto [found, added] = texts_.try_emplace(&character);
    Text& text = found->second;
    if (added && character.editText) LayOutEditText(character, definition, text);
    if (!added || !character.text) return text;
    xvg::SWFLoaderImpl converter;
    // The converter is new and empty, so the movie's fonts are handed to it before the text that
    // refers to them.
    for (const auto& [id, font] : definition.GetFonts()) converter.fontDefinitions[id] = font;
    converter.LoadText(*character.text);
    const xvg::XVGText& laid = converter.content.texts[character.text->characterId];
    const Affine matrix = Affine::From(character.text->matrix);
    for (const text::PlacedGlyph& glyph : laid.runs.glyphs) {
        const FontFaceId& face = laid.runs.faces[static_cast<size_t>(glyph.face)];
        // From a placed glyph to its outline takes three steps: the run's face finds the font, the
        // font's glyph table gives a shape id, and that id finds the shape. A break at any step
        // drops this glyph alone and the rest of the text still appears.
        const auto font = std::find_if(converter.content.fonts.begin(), converter.content.fonts.end(),
                                       [&face](const auto& entry) { return entry.second.face == face; });
        if (font == converter.content.fonts.end()) continue;
        const auto outlineId = font->second.glyphs.find(glyph.glyph);
        if (outlineId == font->second.glyphs.end()) continue;
        const auto shape = converter.content.shapes.find(outlineId->second);
        // A glyph index past the font's table has no outline.
        if (shape == converter.content.shapes.end()) continue;
        // Outlines are kept by shape id, so a letter used ten times is built once. The glyphs
        // store the address of this entry, so the container must not move its elements while it
        // grows.
        Entry& outline = text.outlines[outlineId->second];
        if (!outline.model) outline.model = std::make_unique<ShapeModel>(shape->second.shape);
        // Pen position and height are in pixels of the movie.
        const double size = glyph.scale;
        const Color colour = Color::FromRGBA(glyph.color);
        // The pen position is turned into twips here, but the size is not, because DrawModel
        // multiplies the scale part by 20 itself. Example: size 12 at x = 30 gives a = 12 and tx =
        // 600; DrawModel then makes a 240 twips, which is 12 pixels.
        text.glyphs.push_back({&outline, matrix * Affine{size, 0, 0, size, 20.0 * glyph.x, 20.0 * glyph.y},
                               ColorTransform(Color(0.0f, 0.0f, 0.0f, 0.0f), colour)});
    }
    return text;
}

// The returned pointer is null when the bitmap cannot be drawn; callers then skip the fill.
const MovieShapeCache::Bitmap* MovieShapeCache::GetBitmap(uint16_t id, const ::xvg::player::MovieDefinition& definition) {
    auto found = bitmaps_.find(id);
    if (found != bitmaps_.end()) return found->second.texture != nullptr ? &found->second : nullptr;
    // The entry is made before anything can fail. A failed load leaves it without a texture, and
    // later calls see that and return null without decoding or logging again.
    Bitmap& bitmap = bitmaps_[id];
    RenderBackend* backend = Renderer::GetBackend();
    const ::xvg::player::BitmapTag* kept = definition.FindBitmap(id);
    if (kept == nullptr || backend == nullptr) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("SWF movie %s: bitmap %d is not defined; its fills are not drawn", definition.GetFileName(), id));
        return nullptr;
    }
    ImageBufferPtr image;
    {
        ::xvg::player::BitmapBody body(*kept);
        image = xvg::SWFDecodeBitmap(*kept->tag, body.Window(), definition.GetJpegTables());
    }
    if (!image) return nullptr;
    // The size is taken before any halving and stays that of the original, because the fill matrix
    // is in original bitmap pixels. A 6000 wide bitmap may get a 3000 wide texture, yet pixel 3000
    // still maps to 0.5.
    bitmap.width = image->width;
    bitmap.height = image->height;
    // A bitmap beyond the driver's texture size is drawn from a halved copy.
    const BackendCaps* caps = backend->GetCaps();
    // 4096 serves when the backend reports no limit. Halving repeats until both sides fit: with
    // that limit, a width of 10000 needs two rounds.
    const int32_t limit = caps != nullptr && caps->maxTextureSize > 0 ? caps->maxTextureSize : 4096;
    while (image && (image->width > limit || image->height > limit)) image = image::Halve(*image);
    if (!image) return nullptr;
    bitmap.texture = backend->CreateTexture(image->width, image->height, TextureFormat::RGBA, 1, false);
    if (bitmap.texture == nullptr) return nullptr;
    // The packed rows are a temporary that dies at the end of this statement, so Upload must be
    // done with the memory when it returns.
    bitmap.texture->Upload(PackedRows(*image).data());
    return &bitmap;
}

// The members are set only after every check has passed. After a failed first Init, backend_ is
// still null and Display draws nothing.
bool MovieDrawer::Init() {
    Renderer* renderer = Renderer::Get();
    RenderBackend* backend = Renderer::GetBackend();
    if (renderer == nullptr || backend == nullptr) return false;
    // These programs belong to the renderer: they are only checked for here, and Shutdown leaves
    // them alone. The bitmap fill program is created and destroyed by this class.
    for (int32_t program : {ProgramId::Canvas, ProgramId::LinearGradient, ProgramId::RadialGradient}) {
        if (renderer->FindShader(static_cast<uint8_t>(program)) == nullptr) return false;
    }
    const ShaderProgramDef& bitmapFill = *backend->GetBitmapFillProgram();
    ShaderObject* shader =
        backend->CreateShader(bitmapFill.name, bitmapFill.layout, bitmapFill.vertexSource, bitmapFill.fragmentSource);
    if (!shader->IsValid()) {
        Log(kLogError, kLogTagCore, StringFormat("MovieDrawer: the bitmap fill program failed: %s", shader->GetLog()));
        backend->DestroyShader(shader);
        return false;
    }
    bitmapShader_ = shader;
    backend_ = backend;
    return true;
}

// Has to run while the backend is alive, since the shader is destroyed through it. A second call
// finds null pointers and does nothing.
void MovieDrawer::Shutdown() {
    if (backend_ != nullptr && bitmapShader_ != nullptr) backend_->DestroyShader(bitmapShader_);
    bitmapShader_ = nullptr;
    backend_ = nullptr;
}

// The counters are reset even when nothing can be drawn, so they describe this call and not an
// earlier one. shapes_ and definition_ are borrowed for the length of the call; the drawing
// callbacks depend on them and must not run outside it.
void MovieDrawer::Display(const ::xvg::player::MovieInstance& movie, MovieShapeCache& shapes, const Target& target) {
    shapesDrawn_ = 0;
    draws_ = 0;
    drawsCut_ = false;
    masksCut_ = false;
    if (backend_ == nullptr || target.viewport.width <= 0 || target.viewport.height <= 0) return;
    shapes_ = &shapes;
    definition_ = &movie.GetDefinition();
    target_ = target;
    maskLevel_ = 0;
    // The stencil is cleared by the first PushMask, so a movie without masks never pays for it.
    stencilCleared_ = false;
    backend_->SetViewport(target.viewport, target.bufferWidth, target.bufferHeight);
    movie.Display(*this);
    // The logged flags sit in the cache, not in the drawer, so a movie that goes over the limit in
    // every frame is reported once per cache.
    if (drawsCut_ && !shapes.drawsCutLogged) {
        shapes.drawsCutLogged = true;
        Log(kLogWarn, kLogTagCore,
            StringFormat("SWF movie %s: more than %d shapes in one frame; the rest are not drawn",
                         definition_->GetFileName(), kMaxDrawsPerDisplay));
    }
    if (masksCut_ && !shapes.masksCutLogged) {
        shapes.masksCutLogged = true;
        Log(kLogWarn, kLogTagCore,
            StringFormat("SWF movie %s: masks nest more than %d deep; what they clip is not drawn",
                         definition_->GetFileName(), kMaxMaskLevels));
    }
    // The last draw may have been a mask pass, which turns colour writes off. Both states are put
    // back for whatever draws next.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    shapes_ = nullptr;
    definition_ = nullptr;
}

void MovieDrawer::DrawShape(const ::xvg::player::Character& shape, uint16_t ratio, const Affine& matrix,
                            const ColorTransform& colors) {
    // Past the budget nothing more is drawn: not even built or looked up.
    if (draws_ >= kMaxDrawsPerDisplay) {
        drawsCut_ = true;
        return;
    }
    if (shape.kind == ::xvg::player::Character::Text || shape.kind == ::xvg::player::Character::EditText) {
        DrawText(shape, matrix, colors);
        return;
    }
    // A video with something to show falls through to the end and is drawn from its shape like a
    // plain one.
    if (shape.kind == ::xvg::player::Character::Video && !shapes_->ShowVideo(shape, ratio, *definition_)) return;
    if (shape.kind == ::xvg::player::Character::Morph) {
        // Each ratio's recording stays at its address: it names its model.
        const ::xvg::player::ShapeRecording& between = shape.morph->At(ratio);
        DrawModel(shapes_->Get(&between, between), matrix, &colors, Pass::Colour);
        return;
    }
    DrawModel(shapes_->Get(&shape, shape.shape), matrix, &colors, Pass::Colour);
}

// When the laid out text asks for clipping, its own shape becomes a mask around the glyphs. Push
// and pop get the same bounds, so the stencil returns to where it was.
void MovieDrawer::DrawText(const ::xvg::player::Character& text, const Affine& matrix, const ColorTransform& colors) {
    MovieShapeCache::Text& laid = shapes_->GetText(text, *definition_);
    const ::xvg::player::MaskPart bounds[1] = {{&text.shape, &text.shape, matrix}};
    if (laid.clips) PushMask(bounds);
    for (const MovieShapeCache::Text::Glyph& glyph : laid.glyphs) {
        // DrawModel receives just the address of paint, so it has to stay alive until that call
        // returns.
        const ColorTransform paint = ColorTransform::Concat(glyph.paint, colors);
        DrawModel(*glyph.outline, matrix * glyph.place, &paint, Pass::Colour);
    }
    if (laid.clips) PopMask(bounds);
}

// Masks need the covered area and no paint, hence the null colour transform. The glyphs come from
// the same layout that DrawText uses.
void MovieDrawer::DrawTextMask(const ::xvg::player::MaskPart& part, Pass pass) {
    for (const MovieShapeCache::Text::Glyph& glyph : shapes_->GetText(*part.text, *definition_).glyphs) {
        DrawModel(*glyph.outline, part.matrix * glyph.place, nullptr, pass);
    }
}

// Raises by one the pixels that lie under the new mask and already hold the current level. Inside
// a first mask they hold 1; a second mask lifts its part of them to 2, and colour is then drawn
// only where the stencil equals 2. Pixels outside the first mask stay at 0, so nested masks
// intersect. With no parts the level still rises, and everything up to the matching pop is hidden.
void MovieDrawer::PushMask(std::span<const ::xvg::player::MaskPart> parts) {
    if (!stencilCleared_) {
        // Only the movie's own rectangle: the levels start from 0 there.
        const Viewport& v = target_.viewport;
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom while the viewport's y counts from the top. With a buffer
        // 1080 high, y = 100 and height 300, the box starts at 680.
        glScissor(v.x, target_.bufferHeight - v.y - v.height, v.width, v.height);
        // A stencil clear obeys the write mask, so all bits are opened first.
        glStencilMask(0xFF);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        stencilCleared_ = true;
    }
    // A level past the stencil's range only counts: it hides what it clips.
    if (maskLevel_ < kMaxMaskLevels) {
        for (const ::xvg::player::MaskPart& part : parts) {
            if (part.text != nullptr) DrawTextMask(part, Pass::MaskIn);
            else DrawModel(shapes_->Get(part.key, *part.shape), part.matrix, nullptr, Pass::MaskIn);
        }
    } else {
        masksCut_ = true;
    }
    // Raised after the parts are drawn, because their pass has to test for the old level.
    ++maskLevel_;
}

// Must get the parts and matrices of the matching PushMask: drawing the same area again takes its
// pixels back down one level. The level itself drops last, since the parts test for the raised
// one.
void MovieDrawer::PopMask(std::span<const ::xvg::player::MaskPart> parts) {
    if (maskLevel_ == 0) return;
    // Push compares with < before counting up, so here the same mask is met with <=. With a limit
    // of N, the push from N - 1 drew and is undone at N; the push from N only counted, and its pop
    // at N + 1 only counts back.
    if (maskLevel_ <= kMaxMaskLevels) {
        for (const ::xvg::player::MaskPart& part : parts) {
            if (part.text != nullptr) DrawTextMask(part, Pass::MaskOut);
            else DrawModel(shapes_->Get(part.key, *part.shape), part.matrix, nullptr, Pass::MaskOut);
        }
    }
    --maskLevel_;
}

void MovieDrawer::ApplyStencil(Pass pass) {
    // Every pass tests for the current level, so a pixel under two parts of
    // one mask moves only once.
    if (pass == Pass::Colour && maskLevel_ == 0) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glStencilFunc(GL_EQUAL, maskLevel_, 0xFF);
    const GLenum onPass = pass == Pass::MaskIn ? GL_INCR : pass == Pass::MaskOut ? GL_DECR : GL_KEEP;
    glStencilOp(GL_KEEP, GL_KEEP, onPass);
    const GLboolean colour = pass == Pass::Colour ? GL_TRUE : GL_FALSE;
    glColorMask(colour, colour, colour, colour);
}

void MovieDrawer::DrawModel(MovieShapeCache::Entry& entry, const Affine& matrix, const ColorTransform* colors,
                            Pass pass) {
    Renderer* renderer = Renderer::Get();
    if (renderer == nullptr) return;
    // Under a mask that was too deep for the stencil nothing may show, so colour stops here.
    if (pass == Pass::Colour && maskLevel_ > kMaxMaskLevels) return;
    // Mask parts and single glyphs use up this budget as well. Once it is spent, pops no longer
    // lower the stencil, but no colour follows in this frame that could show it.
    if (draws_ >= kMaxDrawsPerDisplay) {
        drawsCut_ = true;
        return;
    }
    ++draws_;
    // Shapes are in pixels of the movie, the matrix starts from twips.
    Affine world = matrix;
    // Only the scale part changes; tx and ty are already in viewport pixels. A matrix with a = d =
    // 0.1 becomes 2, so a movie pixel covers two viewport pixels.
    world.a *= 20.0;
    world.b *= 20.0;
    world.c *= 20.0;
    world.d *= 20.0;
    // The root of the area factor gives one scale for uneven or skewed matrices, and fabs keeps
    // mirrored ones positive. For a = d = 2 the determinant is 4 and the scale 2.
    const double scale = std::sqrt(std::fabs(world.a * world.d - world.b * world.c));
    const Renderer::ShapeLevel chosen = Renderer::SelectShapeLOD(*entry.model, ShapeModel::LODForScale(scale));
    VertexBufferObject* buffer =
        chosen.lod->vertexBufferId != 0 ? renderer->FindVertexBuffer(chosen.lod->vertexBufferId) : nullptr;
    if (buffer == nullptr) return;

    const double w = target_.viewport.width, h = target_.viewport.height;
    // Column by column, from viewport pixels with y down to clip space with y up. In a viewport
    // 800 wide, x = 400 gives 0; y = 0 gives 1, the top edge.
    const Draw draw{buffer,
                    {static_cast<float>(2.0 * world.a / w), static_cast<float>(-2.0 * world.b / h), 0, 0,
                     static_cast<float>(2.0 * world.c / w), static_cast<float>(-2.0 * world.d / h), 0, 0,
                     0, 0, 1, 0,
                     static_cast<float>(2.0 * world.tx / w - 1.0), static_cast<float>(1.0 - 2.0 * world.ty / h), 0, 1},
                    colors, pass};
    for (const TessellatorBatch& batch : chosen.lod->batches) {
        size_t index = 0;
        if (!ReadBitmapMarker(batch.fill, index)) {
            DrawBatch(batch, draw);
        } else if (pass != Pass::Colour) {
            // A mask takes the fill's area, whatever paints it.
            TessellatorBatch area = batch;
            // The marker colour is no paint, so white replaces it in a copy of the batch. The
            // texture is not looked up, so a bitmap that failed to load still masks.
            area.fill = FillStyle::Solid(Color(1.0f, 1.0f, 1.0f, 1.0f));
            DrawBatch(area, draw);
        } else if (index < entry.bitmapFills.size()) {
            DrawBitmapBatch(batch, entry.bitmapFills[index], draw);
        }
    }
    // Counts colour models only, while draws_ also counts mask passes and models without a buffer.
    if (pass == Pass::Colour) ++shapesDrawn_;
}

void MovieDrawer::DrawBatch(const TessellatorBatch& batch, const Draw& draw) {
    int32_t program = 0;
    FillMaterialPtr material = CreateBatchMaterial(batch, draw.colors, program);
    ShaderObject* shader = Renderer::Get()->FindShader(static_cast<uint8_t>(program));
    if (!material || shader == nullptr) return;
    material->SetMatrix(draw.mvp);
    // The target's opacity applies to what is seen; a mask's coverage must not depend on it.
    material->SetAlpha(draw.pass == Pass::Colour ? target_.alpha : 1.0f);
    shader->Bind();
    backend_->SetRenderState(Renderer::EntityState());
    // Comes after SetRenderState so that the stencil and colour write settings of this pass have
    // the last word.
    ApplyStencil(draw.pass);
    shader->SetUniforms(material->GetUniforms());
    draw.buffer->Draw(static_cast<int32_t>(batch.firstVertex * 8), static_cast<int32_t>(batch.firstIndex),
                      static_cast<int32_t>(batch.indexCount),
                      batch.primitive == TessellatorBatch::kTriangles ? Primitive::Triangles : Primitive::Lines);
}

void MovieDrawer::DrawBitmapBatch(const TessellatorBatch& batch, const ::xvg::swf::FILLSTYLE& fill, const Draw& draw) {
    const MovieShapeCache::Bitmap* bitmap = shapes_->GetBitmap(fill.bitmapId, *definition_);
    if (bitmap == nullptr) return;
    BitmapFillUniforms uniforms;
    // A bitmap matrix that cannot be inverted has no texture coordinates, so the fill is left out.
    if (!TextureMatrix(fill.matrix, bitmap->width, bitmap->height, uniforms.texMatrix)) return;
    std::copy(draw.mvp.begin(), draw.mvp.end(), uniforms.mvp);
    if (draw.colors != nullptr) {
        const Color& mul = draw.colors->mul;
        const Color& add = draw.colors->add;
        const float m[4] = {mul.r, mul.g, mul.b, mul.a}, a[4] = {add.r, add.g, add.b, add.a};
        std::copy(m, m + 4, uniforms.colorTransformMul);
        std::copy(a, a + 4, uniforms.colorTransformAdd);
    }
    uniforms.alpha = target_.alpha;
    bitmapShader_->Bind();
    backend_->SetRenderState(Renderer::EntityState());
    ApplyStencil(draw.pass);
    bitmap->texture->Bind();
    // Types 0x40 and 0x42 repeat, 0x41 and 0x43 clamp to the edge pixels;
    // 0x40 and 0x41 are smoothed.
    const GLint wrap = (fill.type & 1) == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    // Type 0x43 has both low bits set: it clamps and takes the nearest pixel. Type 0x40 has
    // neither: it repeats and is smoothed.
    const GLint filter = (fill.type & 2) == 0 ? GL_LINEAR : GL_NEAREST;
    // These settings belong to the bound texture, and fills of different types can share one
    // bitmap. They are therefore set again for every draw, after the Bind above.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    bitmapShader_->SetUniforms(&uniforms);
    draw.buffer->Draw(static_cast<int32_t>(batch.firstVertex * 8), static_cast<int32_t>(batch.firstIndex),
                      static_cast<int32_t>(batch.indexCount),
                      batch.primitive == TessellatorBatch::kTriangles ? Primitive::Triangles : Primitive::Lines);
}

}  // namespace zavra::render
