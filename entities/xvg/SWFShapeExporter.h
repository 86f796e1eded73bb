#pragma once
// The SWF converter's shape visitor: turns the runs of edges and styles that
// the shape-record converter (swf/shape/ShapeConverter.h) delivers, in
// twips, into drawing calls on one new Shape2D, and SWF fill and line styles
// into the renderer's FillStyle and StrokeStyle. Used for DefineShape
// shapes (scale 0.05: twips to units) and for glyph outlines of converted
// fonts (1/1024 or 1/20480: one em becomes one unit).
//
// One exporter per shape, driven by one converter run on the loader's
// thread. The exporter puts its shape into the content entry at once; the
// entry keeps it when the exporter is gone. Nothing fails: styles the
// renderer cannot paint (bitmap fills, unknown types) become opaque magenta,
// which the loader reports as unsupported.

#include "entities/xvg/XVGContent.h"
#include "render/shapes/FillStyle.h"
#include "render/shapes/StrokeStyle.h"
#include "swf/shape/IShape.h"

#include <functional>
#include <memory>

namespace xvg::swf {
struct FILLSTYLE;
class LINESTYLE2;
}  // namespace xvg::swf

namespace zavra::xvg {

// Half the side of the SWF gradient square, in gradient units.
inline constexpr double kSWFGradientHalfSide = 16384.0;

// The renderer's styles for SWF styles, coordinates and widths times `scale`.
render::FillStyle ConvertFillStyle(const ::xvg::swf::FILLSTYLE& fill, double scale);
render::StrokeStyle ConvertLineStyle(const ::xvg::swf::LINESTYLE2& line, double scale);

// Gives the style that stands for a bitmap fill (types 0x40 to 0x43) in
// the shape, for a caller that paints bitmap fills itself (the movie player).
using SWFBitmapFillMapper = std::function<render::FillStyle(const ::xvg::swf::FILLSTYLE&)>;

class SWFShapeExporter final : public ::xvg::IShape {
public:
    // Replaces whatever shape `target` held with the exporter's new shape.
    // Bitmap fills become magenta unless a mapper is given.
    SWFShapeExporter(XVGShape& target, double scale, SWFBitmapFillMapper bitmapFills = {});
    ~SWFShapeExporter() = default;
    SWFShapeExporter(const SWFShapeExporter&) = delete;
    SWFShapeExporter& operator=(const SWFShapeExporter&) = delete;

    void BeginShape() override {}
    void BeginFills() override {}
    void BeginFillPath() override;
    void SetFillStyle(const ::xvg::swf::FILLSTYLE* style) override;
    void SetLineStyle(const ::xvg::swf::LINESTYLE2* style) override;
    void MoveTo(const int32_t* point) override;
    void CurveTo(const int32_t* control, const int32_t* anchor) override;
    void LineTo(const int32_t* point) override;
    void EndFillPath() override;
    void EndFills() override {}
    void EndShape() override {}
    void EndLinePath() override;

private:
    double X(const int32_t* point) const { return static_cast<double>(point[0]) * scale_; }
    double Y(const int32_t* point) const { return static_cast<double>(point[1]) * scale_; }

    std::shared_ptr<render::Shape2D> holder_;
    render::Shape2D* shape_;
    double scale_;
    SWFBitmapFillMapper bitmapFills_;
};

}  // namespace zavra::xvg
