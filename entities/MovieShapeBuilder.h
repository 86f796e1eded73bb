#pragma once

// Builds the renderer's vector shape of one movie shape: the shape
// converter's calls (replayed from the movie's recording) become sub-paths
// of a Shape2D in pixels (twips / 20), solid and gradient fills become fill
// styles and line styles strokes. Bitmap fills are drawn opaque magenta and
// logged once by the caller's movie.
//
// Frame thread; one builder per shape, used once.

#include "render/shapes/Shape2D.h"
#include "swf/shape/IShape.h"

#include <memory>

namespace xvg::player {
class ShapeRecording;
}

namespace zavra::render {

class MovieShapeBuilder final : public xvg::IShape {
public:
    MovieShapeBuilder() : shape_(std::make_shared<Shape2D>()) {}

    // The shape of the recording, in pixels.
    static std::shared_ptr<Shape2D> Build(const xvg::player::ShapeRecording& recording, bool& usedBitmapFill);

    void BeginShape() override {}
    void BeginFills() override {}
    void BeginFillPath() override { shape_->BeginClosedPath(); }
    void SetFillStyle(const xvg::swf::FILLSTYLE* style) override;
    void SetLineStyle(const xvg::swf::LINESTYLE2* style) override;
    void MoveTo(const int32_t* p) override { shape_->MoveTo(p[0] * kScale, p[1] * kScale); }
    void CurveTo(const int32_t* c, const int32_t* a) override {
        shape_->QuadTo(c[0] * kScale, c[1] * kScale, a[0] * kScale, a[1] * kScale);
    }
    void LineTo(const int32_t* p) override { shape_->LineTo(p[0] * kScale, p[1] * kScale); }
    void EndFillPath() override { shape_->BeginPath(); }
    void EndFills() override {}
    void EndShape() override {}
    void EndLinePath() override { shape_->ClosePath(); }

private:
    static constexpr double kScale = 0.05;
    FillStyle ConvertFill(const xvg::swf::FILLSTYLE& style);

    std::shared_ptr<Shape2D> shape_;
    bool usedBitmapFill_ = false;
};

}  // namespace zavra::render
