/*
 * Translates SWF fill and line styles into the renderer's styles and forwards path calls to a
 * single Shape2D, applying one scale factor on the way. The two Convert functions need only a
 * style and a scale; the exporter calls them and lets its mapper, when it has one, take over
 * bitmap fills. The target shares the shape from construction on, so later calls draw straight
 * into it and no final step commits the result.
 */
#include "entities/xvg/SWFShapeExporter.h"

#include "swf/reader/FILLSTYLE.h"

#include <vector>

namespace zavra::xvg {

namespace {

using ::xvg::swf::FILLSTYLE;
using ::xvg::swf::GRADIENT;
using ::xvg::swf::LINESTYLE2;
using ::xvg::swf::RGBA;

enum FillType : uint8_t {
    kSolid = 0x00,
    kLinear = 0x10,
    kRadial = 0x12,
    kFocalRadial = 0x13,
};

bool IsBitmapFill(const FILLSTYLE& fill) { return fill.type >= 0x40 && fill.type <= 0x43; }

// Opaque magenta marks what cannot be painted (bitmap fills, unknown types).
constexpr uint32_t kUnpaintable = 0xFF00FFFF;

// Packs as 0xRRGGBBAA, the layout of kUnpaintable. The casts keep the shift by 24 in unsigned
// arithmetic, where a red of 128 or more cannot reach a sign bit.
Color ToColor(const RGBA& c) {
    return Color::FromRGBA(static_cast<uint32_t>(c.red) << 24 | static_cast<uint32_t>(c.green) << 16 |
                           static_cast<uint32_t>(c.blue) << 8 | c.alpha);
}

std::vector<render::ColorStop> Stops(const GRADIENT& gradient) {
    std::vector<render::ColorStop> stops;
    // Ratios 0 to 255 become offsets 0 to 1, so 51 gives 0.2.
    for (const auto& record : gradient.records) stops.push_back({ToColor(record.color), record.ratio / 255.0});
    return stops;
}

// Pad, reflect, and repeat for repeat and the reserved mode 3.
int32_t Spread(uint8_t mode) { return mode == 0 ? 0 : mode == 1 ? 1 : 2; }

// Maps just the two ends of the gradient's centre line. Their y is 0, so scaleY and rotateSkew1
// drop out. With scaleX 0.1, translateX 2000 and scale 0.05, x runs from 18.08 to 181.92.
render::FillStyle Linear(const FILLSTYLE& fill, double scale) {
    const auto& m = fill.matrix;
    // (±16384, 0) through the row-vector matrix: x·[scaleX, rotateSkew0] + t.
    auto at = [&](double x, double* out) {
        out[0] = (x * m.scaleX + m.translateX) * scale;
        out[1] = (x * m.rotateSkew0 + m.translateY) * scale;
    };
    double start[2], end[2];
    at(-kSWFGradientHalfSide, start);
    at(kSWFGradientHalfSide, end);
    return render::FillStyle::FromStops(Stops(fill.gradient), Spread(fill.gradient.spreadMode), 1, start[0],
                                        start[1], end[0], end[1]);
}

// The scale enters through the matrix alone; radius and focal offset stay in gradient units, as
// scaling them here too would apply it twice.
render::FillStyle Radial(const FILLSTYLE& fill, double scale) {
    const auto& m = fill.matrix;
    const float s = static_cast<float>(scale);
    // Column by column: gradient square to shape units.
    const float matrix[9] = {m.scaleX * s,     m.rotateSkew0 * s, 0.0f, m.rotateSkew1 * s, m.scaleY * s, 0.0f,
                             m.translateX * s, m.translateY * s,  1.0f};
    // A focal point of 0.5 lands 8192 gradient units from the centre; a plain radial fill ignores
    // the field.
    const double focal = fill.type == kFocalRadial ? fill.gradient.focalPoint : 0.0;
    return render::FillStyle::FromStopsWithMatrix(matrix, Stops(fill.gradient), Spread(fill.gradient.spreadMode),
                                                  1, 0.0, 0.0, kSWFGradientHalfSide, focal * kSWFGradientHalfSide,
                                                  0.0);
}

}  // namespace

render::FillStyle ConvertFillStyle(const FILLSTYLE& fill, double scale) {
    switch (fill.type) {
    case kSolid:
        return render::FillStyle::Solid(ToColor(fill.color));
    case kLinear:
        return Linear(fill, scale);
    case kRadial:
    case kFocalRadial:
        return Radial(fill, scale);
    default:
        return render::FillStyle::Solid(Color::FromRGBA(kUnpaintable));
    }
}

render::StrokeStyle ConvertLineStyle(const LINESTYLE2& line, double scale) {
    render::StrokeStyle stroke(ToColor(line.color), line.width * scale);
    // A line with its own fill replaces the solid colour set by the constructor.
    if (line.hasFill) stroke.fill = ConvertFillStyle(line.fillStyle, scale);
    // Caps: round, none, square map in order; the end cap is not drawn apart.
    stroke.cap = line.startCapStyle <= 2 ? line.startCapStyle : 0;
    // Joins: SWF round 0, bevel 1, miter 2; the renderer's round 0, miter 1, bevel 2.
    static constexpr int32_t kJoins[3] = {0, 2, 1};
    // Values above 2 become round, which also keeps the index inside kJoins.
    stroke.join = line.joinStyle <= 2 ? kJoins[line.joinStyle] : 0;
    // The factor counts 1/256ths, so 768 means a limit of 3. Other joins keep StrokeStyle's
    // default.
    if (stroke.join == 1) stroke.miterLimit = static_cast<double>(static_cast<float>(line.miterLimitFactor) / 256.0f);
    return stroke;
}

// shape_ is read from holder_, so holder_ must stay declared before it in the class.
SWFShapeExporter::SWFShapeExporter(XVGShape& target, double scale, SWFBitmapFillMapper bitmapFills)
    : holder_(render::Shape2D::Create()), shape_(holder_.get()), scale_(scale), bitmapFills_(std::move(bitmapFills)) {
    target.shape = holder_;
}

void SWFShapeExporter::BeginFillPath() { shape_->BeginClosedPath(); }

// The mapper is not told the scale, so it must return a style that already fits the scaled shape.
// `style` must not be null.
void SWFShapeExporter::SetFillStyle(const FILLSTYLE* style) {
    shape_->SetFillStyle(bitmapFills_ && IsBitmapFill(*style) ? bitmapFills_(*style) : ConvertFillStyle(*style, scale_));
}

void SWFShapeExporter::SetLineStyle(const LINESTYLE2* style) {
    render::StrokeStyle stroke = ConvertLineStyle(*style, scale_);
    // Only the fill is replaced; width, cap and join from ConvertLineStyle stay.
    if (bitmapFills_ && style->hasFill && IsBitmapFill(style->fillStyle)) stroke.fill = bitmapFills_(style->fillStyle);
    shape_->SetStrokeStyle(stroke);
}

void SWFShapeExporter::MoveTo(const int32_t* point) { shape_->MoveTo(X(point), Y(point)); }

void SWFShapeExporter::CurveTo(const int32_t* control, const int32_t* anchor) {
    shape_->QuadTo(X(control), Y(control), X(anchor), Y(anchor));
}

void SWFShapeExporter::LineTo(const int32_t* point) { shape_->LineTo(X(point), Y(point)); }

// The filled sub-path ends closed and a plain one begins.
void SWFShapeExporter::EndFillPath() { shape_->BeginPath(); }

void SWFShapeExporter::EndLinePath() { shape_->ClosePath(); }

}  // namespace zavra::xvg
