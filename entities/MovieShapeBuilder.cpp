/*
 * Turns the recording of a movie shape into one Shape2D, going from twips to pixels on the way.
 * Build replays the recording into a local builder, whose overrides append paths to shape_ and set
 * fills and strokes through ConvertFill. That conversion also raises usedBitmapFill_, so the flag
 * means something only once the replay is over.
 */
#include "entities/MovieShapeBuilder.h"

#include "render/shapes/StrokeStyle.h"
#include "swf/player/ShapeRecording.h"
#include "swf/reader/FILLSTYLE.h"

#include <vector>

namespace zavra::render {

namespace {

Color ToColor(const xvg::swf::RGBA& c) {
    return Color(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
}

// The gradient square's side is 32768 twips about its centre.
constexpr double kGradientHalf = 16384.0;

}  // namespace

std::shared_ptr<Shape2D> MovieShapeBuilder::Build(const xvg::player::ShapeRecording& recording, bool& usedBitmapFill) {
    MovieShapeBuilder builder;
    recording.Replay(builder);
    usedBitmapFill = builder.usedBitmapFill_;
    return builder.shape_;
}

FillStyle MovieShapeBuilder::ConvertFill(const xvg::swf::FILLSTYLE& style) {
    if (style.type == 0x00) return FillStyle::Solid(ToColor(style.color));
    if (style.type >= 0x10 && style.type <= 0x13) {
        std::vector<ColorStop> stops;
        for (const xvg::swf::GRADRECORD& record : style.gradient.records) {
            stops.push_back({ToColor(record.color), record.ratio / 255.0});
        }
        // A gradient without records paints nothing, and FromStops never gets an empty list.
        if (stops.empty()) return FillStyle::Solid(Color(0, 0, 0, 0));
        const int32_t spread = style.gradient.spreadMode == 0 ? 0 : style.gradient.spreadMode == 1 ? 1 : 2;
        const xvg::swf::MATRIX& m = style.matrix;
        // A linear gradient needs just its two ends, (-16384, 0) and (16384, 0), taken through the
        // fill matrix. With y at 0 the rotateSkew1 and scaleY terms drop out. A scale of 1 without
        // translation gives x from -819.2 to 819.2 pixels.
        if (style.type == 0x10) {
            const auto at = [&](double x, double& px, double& py) {
                px = (x * m.scaleX + m.translateX) * kScale;
                py = (x * m.rotateSkew0 + m.translateY) * kScale;
            };
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            at(-kGradientHalf, x0, y0);
            at(kGradientHalf, x1, y1);
            return FillStyle::FromStops(stops, spread, 1, x0, y0, x1, y1);
        }
        // Here the matrix carries the pixel factor, translation included, so radius and focal
        // point stay in gradient units and must not be scaled again.
        const float s = static_cast<float>(kScale);
        const float matrix[9] = {m.scaleX * s,     m.rotateSkew0 * s, 0, m.rotateSkew1 * s, m.scaleY * s, 0,
                                 m.translateX * s, m.translateY * s,  1};
        const double focal = style.gradient.focal ? style.gradient.focalPoint * kGradientHalf : 0.0;
        return FillStyle::FromStopsWithMatrix(matrix, stops, spread, 1, 0, 0, kGradientHalf, focal, 0);
    }
    usedBitmapFill_ = true;
    return FillStyle::Solid(Color(1, 0, 1, 1));
}

// Null leaves the current fill in place.
void MovieShapeBuilder::SetFillStyle(const xvg::swf::FILLSTYLE* style) {
    if (style != nullptr) shape_->SetFillStyle(ConvertFill(*style));
}

void MovieShapeBuilder::SetLineStyle(const xvg::swf::LINESTYLE2* style) {
    if (style == nullptr) return;
    // A width of 0 stays a hairline.
    StrokeStyle stroke(ToColor(style->color), style->width * kScale);
    if (style->hasFill) stroke.fill = ConvertFill(style->fillStyle);
    stroke.cap = style->startCapStyle == 1 ? 1 : style->startCapStyle == 2 ? 2 : 0;
    // Codes 1 and 2 trade places between the two numberings. The movie's 2 is the join with a
    // miter limit, stored in 1/256 steps: 768 gives 3.0.
    stroke.join = style->joinStyle == 1 ? 2 : style->joinStyle == 2 ? 1 : 0;
    if (style->joinStyle == 2) stroke.miterLimit = static_cast<double>(style->miterLimitFactor / 256.0f);
    shape_->BeginPath();
    shape_->SetStrokeStyle(stroke);
}

}  // namespace zavra::render
