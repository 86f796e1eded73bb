#pragma once

// The renderer's vector shape: an ordered list of sub-paths, the last one
// current. Every drawing and style operation applies to the current one.
//
// Coordinates are checked where they enter: a non-finite value or one beyond
// kMaxShapeCoordinate is logged and the operation is dropped, so everything
// downstream (flattening, offsetting on integers, tessellation, float32
// vertices) can trust the geometry.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Vector2.h"
#include "render/shapes/DrawingInterface.h"
#include "render/shapes/SubPath.h"

namespace zavra {
class Stream;
}

namespace zavra::render {

// Far beyond any canvas (vertices are float32 anyway), and far inside what
// the integer stroke offsetter can represent at its finest scale.
inline constexpr double kMaxShapeCoordinate = 1e9;

class Shape2D : public DrawingInterface {
public:
    // Room for two sub-paths from the start: a producer that draws one
    // figure ends it with BeginPath, which opens the second.
    Shape2D() { subPaths.reserve(2); subPaths.emplace_back(); }

    static std::unique_ptr<Shape2D> Create() { return std::make_unique<Shape2D>(); }
    std::unique_ptr<Shape2D> Clone() const { return std::make_unique<Shape2D>(*this); }

    void BeginClosedPath() override;
    void BeginStroke(const StrokeStyle& stroke) override;
    void BeginFill(const FillStyle& fill) override;
    void BeginPath() override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void QuadTo(double cx, double cy, double x, double y) override;
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;
    void ClosePath() override;
    void ArcTo(double cx, double cy, double degrees) override;
    void AddRectangle(double x0, double y0, double x1, double y1) override;
    void AddLine(double x0, double y0, double x1, double y1) override;
    const FillStyle& GetFillStyle() override { return Current().fill; }
    const StrokeStyle& GetStrokeStyle() override { return Current().stroke; }
    int32_t GetSubPathTag() override { return Current().subPathTag; }
    void SetFillStyle(const FillStyle& fill) override;
    void SetFillColor(const Color& color) override;
    void SetStrokeStyle(const StrokeStyle& stroke) override;
    void SetStrokeColor(const Color& color, double width) override;
    void SetSubPathTag(int32_t tag) override { Current().subPathTag = tag; }
    const Rectangle& GetBounds() override;
    void Transform(double a, double b, double c, double d) override { TransformPoints(a, b, c, d, 0.0, 0.0); }
    void TransformPoints(double a, double b, double c, double d, double e, double f) override;
    bool HasStroke() override;
    // Always false for a shape built through this interface.
    bool IsEmpty() override { return subPaths.empty(); }
    uint32_t GetCommandCount() override;

    void MoveToPoint(const Vector2<double>& p) { MoveTo(p.x, p.y); }
    void LineToPoint(const Vector2<double>& p) { LineTo(p.x, p.y); }
    void QuadToPoints(const Vector2<double>& c, const Vector2<double>& p) { QuadTo(c.x, c.y, p.x, p.y); }
    void CubicToPoints(const Vector2<double>& c1, const Vector2<double>& c2, const Vector2<double>& p)
    {
        CubicTo(c1.x, c1.y, c2.x, c2.y, p.x, p.y);
    }
    void ArcToPoint(const Vector2<double>& centre, double degrees) { ArcTo(centre.x, centre.y, degrees); }
    void AddRectanglePoints(const Vector2<double>& a, const Vector2<double>& b) { AddRectangle(a.x, a.y, b.x, b.y); }
    void AddLinePoints(const Vector2<double>& a, const Vector2<double>& b) { AddLine(a.x, a.y, b.x, b.y); }

    // Room in the current sub-path for this many commands and points in
    // all, so that a producer that knows the size of its outline grows each
    // list once instead of call by call.
    void Reserve(size_t commands, size_t points);

    // Drops an empty current sub-path, then appends copies of the other's.
    void Append(const Shape2D& other);
    const std::vector<SubPath>& GetSubPaths() const { return subPaths; }
    void Clear();

    uint32_t GetSerializedSize() const;
    void Serialize(Stream& stream) const;
    // Null, after logging, when the bytes are short, inconsistent or hold
    // coordinates the shape would not accept from a producer.
    static std::unique_ptr<Shape2D> Deserialize(Stream& stream);
    // Inconsistent lists (SubPath::IsConsistent) or unusable coordinates are
    // logged and ignored.
    void AddSubPath(std::vector<int32_t> commands, std::vector<Vector2<double>> points, const StrokeStyle& stroke,
                    const FillStyle& fill, int32_t tag, bool closed);

private:
    SubPath& Current() { return subPaths.back(); }
    const Vector2<double>& LastPoint() { return Current().points.back(); }
    void StartSubPath();
    void CloseFigure();
    // Logs and returns false when a coordinate is unusable.
    bool Accept(const char* operation, std::initializer_list<double> coordinates) const;
    void Append(PathCommand command, std::initializer_list<Vector2<double>> points);

    // Never empty: the constructor makes the first one in place.
    std::vector<SubPath> subPaths;
    Rectangle bounds;
    bool boundsValid = false;
    uint32_t figureStart = 0;
};

} // namespace zavra::render
