#include "entities/MovieDrawer.h"

#include <algorithm>
#include <cmath>

#include "entities/xvg/SWFShapeExporter.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/VertexBufferObject.h"
#include "render/shapes/FillMaterial.h"

namespace zavra::render {

using ::xvg::player::Affine;

ShapeModel& MovieShapeCache::Get(const void* key, const ::xvg::player::ShapeRecording& recording,
                                 const std::string& movieName) {
    std::unique_ptr<ShapeModel>& slot = shapes_[key];
    if (!slot) {
        // The converter's shape exporter, in pixels (twips / 20).
        xvg::XVGShape converted;
        {
            xvg::SWFShapeExporter exporter(converted, 0.05);
            recording.Replay(exporter);
        }
        slot = std::make_unique<ShapeModel>(converted.shape);
        if (recording.UsesBitmapFill() && !saidBitmapFill_) {
            saidBitmapFill_ = true;
            Log(kLogWarn, kLogTagCore, StringFormat("SWF movie %s: bitmap fills are not drawn (shown magenta)", movieName));
        }
    }
    return *slot;
}

bool MovieDrawer::Init() {
    Renderer* renderer = Renderer::Get();
    RenderBackend* backend = Renderer::GetBackend();
    if (renderer == nullptr || backend == nullptr) return false;
    for (int32_t program : {ProgramId::Canvas, ProgramId::LinearGradient, ProgramId::RadialGradient}) {
        if (renderer->FindShader(static_cast<uint8_t>(program)) == nullptr) return false;
    }
    backend_ = backend;
    return true;
}

void MovieDrawer::Shutdown() { backend_ = nullptr; }

void MovieDrawer::Display(const ::xvg::player::MovieInstance& movie, MovieShapeCache& shapes, const Target& target) {
    shapesDrawn_ = 0;
    if (backend_ == nullptr || target.viewport.width <= 0 || target.viewport.height <= 0) return;
    shapes_ = &shapes;
    movieName_ = &movie.GetDefinition().GetFileName();
    target_ = target;
    maskLevel_ = 0;
    stencilCleared_ = false;
    backend_->SetViewport(target.viewport, target.bufferWidth, target.bufferHeight);
    movie.Display(*this);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    shapes_ = nullptr;
}

void MovieDrawer::DrawShape(const ::xvg::player::Character& shape, const Affine& matrix, const ColorTransform& colors) {
    DrawModel(shapes_->Get(&shape, shape.shape, *movieName_), matrix, &colors, Pass::Colour);
}

void MovieDrawer::PushMask(std::span<const ::xvg::player::MaskPart> parts) {
    if (!stencilCleared_) {
        // Only the movie's own rectangle: the levels start from 0 there.
        const Viewport& v = target_.viewport;
        glEnable(GL_SCISSOR_TEST);
        glScissor(v.x, target_.bufferHeight - v.y - v.height, v.width, v.height);
        glStencilMask(0xFF);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        stencilCleared_ = true;
    }
    for (const ::xvg::player::MaskPart& part : parts) {
        DrawModel(shapes_->Get(part.key, *part.shape, *movieName_), part.matrix, nullptr, Pass::MaskIn);
    }
    ++maskLevel_;
}

void MovieDrawer::PopMask(std::span<const ::xvg::player::MaskPart> parts) {
    if (maskLevel_ == 0) return;
    for (const ::xvg::player::MaskPart& part : parts) {
        DrawModel(shapes_->Get(part.key, *part.shape, *movieName_), part.matrix, nullptr, Pass::MaskOut);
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

void MovieDrawer::DrawModel(ShapeModel& model, const Affine& matrix, const ColorTransform* colors, Pass pass) {
    Renderer* renderer = Renderer::Get();
    if (renderer == nullptr) return;
    // Shapes are in pixels of the movie, the matrix starts from twips.
    Affine world = matrix;
    world.a *= 20.0;
    world.b *= 20.0;
    world.c *= 20.0;
    world.d *= 20.0;
    const double scale = std::sqrt(std::fabs(world.a * world.d - world.b * world.c));
    const Renderer::ShapeLevel chosen = Renderer::SelectShapeLOD(model, ShapeModel::LODForScale(scale));
    VertexBufferObject* buffer =
        chosen.lod->vertexBufferId != 0 ? renderer->FindVertexBuffer(chosen.lod->vertexBufferId) : nullptr;
    if (buffer == nullptr) return;

    const double w = target_.viewport.width, h = target_.viewport.height;
    const Matrix4f mvp = {static_cast<float>(2.0 * world.a / w), static_cast<float>(-2.0 * world.b / h), 0, 0,
                          static_cast<float>(2.0 * world.c / w), static_cast<float>(-2.0 * world.d / h), 0, 0,
                          0, 0, 1, 0,
                          static_cast<float>(2.0 * world.tx / w - 1.0), static_cast<float>(1.0 - 2.0 * world.ty / h), 0, 1};
    for (const TessellatorBatch& batch : chosen.lod->batches) {
        int32_t program = 0;
        FillMaterialPtr material = CreateBatchMaterial(batch, colors, program);
        ShaderObject* shader = renderer->FindShader(static_cast<uint8_t>(program));
        if (!material || shader == nullptr) continue;
        material->SetMatrix(mvp);
        material->SetAlpha(pass == Pass::Colour ? target_.alpha : 1.0f);
        shader->Bind();
        backend_->SetRenderState(Renderer::EntityState());
        ApplyStencil(pass);
        shader->SetUniforms(material->GetUniforms());
        buffer->Draw(static_cast<int32_t>(batch.firstVertex * 8), static_cast<int32_t>(batch.firstIndex),
                     static_cast<int32_t>(batch.indexCount),
                     batch.primitive == TessellatorBatch::kTriangles ? Primitive::Triangles : Primitive::Lines);
    }
    if (pass == Pass::Colour) ++shapesDrawn_;
}

}  // namespace zavra::render
