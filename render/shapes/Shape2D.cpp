/*
 * Builds and stores a vector shape as a list of sub-paths, each with commands, points, a fill, a
 * stroke, a tag and a closed flag. Drawing calls check their coordinates, then append to the
 * current sub-path; Begin calls and ClosePath finish it and open another unless it is still empty.
 * The index of the current figure's first point lets a closed figure be completed with a line when
 * the next move or sub-path begins. Bounds are cached and recomputed on demand after a change. The
 * byte form is checked on reading before its data enters a shape.
 */
#include "render/shapes/Shape2D.h"

#include <cmath>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/Stream.h"
#include "render/shapes/CheckedReads.h"

namespace zavra::render {

namespace {

constexpr const char* kLogTag = "zavra_log:render";
constexpr double kDegreesToRadians = 0.017453292519943295;
// Fixed fields of one sub-path in the byte form: stroke 72, fill 48, tag 4,
// closed 1, plus the four counts.
constexpr uint32_t kSubPathFixedBytes = 141;
// Points cross the byte form as raw (x, y) double pairs.
static_assert(sizeof(Vector2<double>) == 2 * sizeof(double));

// The finite test also rejects NaN; the limit itself is still accepted.
bool Usable(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxShapeCoordinate; }

// Reads points by the commands' counts without a bounds check, so the two lists must already
// agree.
bool UsablePoints(const std::vector<Vector2<double>>& points, const std::vector<int32_t>& commands)
{
    size_t index = 0;
    for (int32_t code : commands) {
        const uint32_t n = PointsForCommand(code);
        for (uint32_t k = 0; k < n; ++k) {
            const Vector2<double>& p = points[index + k];
            // The second point of an arc carries the sweep in radians, which is not a position and
            // so need only be finite.
            if (code == int32_t(PathCommand::ArcTo) && k == 1) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    return false;
            } else if (!Usable(p.x) || !Usable(p.y)) {
                return false;
            }
        }
        index += n;
    }
    return true;
}

// A negative width passes: there is no lower limit here, only an upper one.
bool UsableStroke(const StrokeStyle& stroke)
{
    return std::isfinite(stroke.width) && stroke.width <= kMaxShapeCoordinate && std::isfinite(stroke.miterLimit);
}

} // namespace

// Stops at the first bad value, so a call logs once; callers then drop the whole operation.
bool Shape2D::Accept(const char* operation, std::initializer_list<double> coordinates) const
{
    for (double v : coordinates) {
        if (!Usable(v)) {
            Log(kLogError, kLogTag,
                StringFormat("Shape2D::%s: coordinate %g is not finite or beyond %g; ignored", operation, v,
                             kMaxShapeCoordinate));
            return false;
        }
    }
    return true;
}

// Takes the command and its points together, since readers find a command's points by adding up
// the counts of those before it.
void Shape2D::Append(PathCommand command, std::initializer_list<Vector2<double>> points)
{
    SubPath& sub = Current();
    sub.AddCommand(int32_t(command));
    for (const Vector2<double>& p : points)
        sub.AddPoint(p);
    boundsValid = false;
}

void Shape2D::StartSubPath()
{
    if (Current().IsEmpty())
        return; // reused with its styles, tag and closed flag
    // Before the new sub-path is added: afterwards Current would no longer be the one to finish.
    CloseFigure();
    subPaths.emplace_back();
    // Indexes the current sub-path's own points, so it starts again with each new one.
    figureStart = 0;
}

void Shape2D::CloseFigure()
{
    SubPath& sub = Current();
    if (sub.closed && figureStart < sub.points.size()) {
        const Vector2<double> start = sub.points[figureStart];
        // A line is added only where the pen is elsewhere: a closed figure from (0,0) by (4,0) to
        // (4,3) gains a line to (0,0), while one that already returned there gains nothing.
        if (sub.points.back() != start) {
            sub.AddCommand(int32_t(PathCommand::LineTo));
            sub.AddPoint(start);
        }
    }
    boundsValid = false;
}

void Shape2D::BeginClosedPath()
{
    StartSubPath();
    // Set after StartSubPath, so that the flag goes to the new sub-path and not to the one just
    // finished.
    Current().closed = true;
}

void Shape2D::BeginStroke(const StrokeStyle& stroke)
{
    // The sub-path has to be opened first, or the style would replace that of the previous one.
    BeginClosedPath();
    SetStrokeStyle(stroke);
}

void Shape2D::BeginFill(const FillStyle& fill)
{
    BeginClosedPath();
    SetFillStyle(fill);
}

void Shape2D::BeginPath() { StartSubPath(); }

// Ends the sub-path; the closing line is added only where its closed flag is set.
void Shape2D::ClosePath() { StartSubPath(); }

void Shape2D::MoveTo(double x, double y)
{
    if (!Accept("MoveTo", {x, y}))
        return;
    SubPath& sub = Current();
    // Reads the last command without an empty check, so the current sub-path must hold at least
    // one.
    if (sub.commands.back() == int32_t(PathCommand::MoveTo)) {
        sub.points.pop_back(); // consecutive moves collapse into the last one
    } else {
        // Finishes the previous figure while figureStart still points at its first point.
        CloseFigure();
        sub.AddCommand(int32_t(PathCommand::MoveTo));
    }
    // Taken before the point is added, so it is the index of the point about to be stored.
    figureStart = uint32_t(sub.points.size());
    sub.AddPoint(Vector2<double>(x, y));
}

void Shape2D::Reserve(size_t commands, size_t points)
{
    Current().commands.reserve(commands);
    Current().points.reserve(points);
}

void Shape2D::LineTo(double x, double y)
{
    if (Accept("LineTo", {x, y}))
        Append(PathCommand::LineTo, {{x, y}});
}

void Shape2D::QuadTo(double cx, double cy, double x, double y)
{
    if (Accept("QuadTo", {cx, cy, x, y}))
        Append(PathCommand::QuadTo, {{cx, cy}, {x, y}});
}

void Shape2D::CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    if (Accept("CubicTo", {c1x, c1y, c2x, c2y, x, y}))
        Append(PathCommand::CubicTo, {{c1x, c1y}, {c2x, c2y}, {x, y}});
}

void Shape2D::ArcTo(double cx, double cy, double degrees)
{
    if (!Accept("ArcTo", {cx, cy}))
        return;
    if (!std::isfinite(degrees)) {
        Log(kLogError, kLogTag, StringFormat("Shape2D::ArcTo: sweep %g is not finite; ignored", degrees));
        return;
    }
    const Vector2<double> centre(cx, cy);
    // The arc starts at the pen; together with the centre this fixes its radius.
    const Vector2<double> s = LastPoint();
    // No sweep or no radius: there is nothing to draw and the pen stays.
    if (degrees == 0.0 || centre == s)
        return;
    const double a = degrees * kDegreesToRadians;
    const Vector2<double> v = s - centre;
    // The start turned about the centre: from (1,0) about (0,0), 90 degrees end at (0,1) to within
    // rounding.
    const Vector2<double> e =
        centre + Vector2<double>(v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a));
    // Start and centre in range do not ensure this for the end: half a turn about a centre near
    // the limit can land beyond it.
    if (!Accept("ArcTo", {e.x, e.y}))
        return;
    // Stored as centre, sweep in radians with an unused y, and end point, the layout that the
    // flattener and UsablePoints read.
    Append(PathCommand::ArcTo, {centre, {a, 0.0}, e});
}

void Shape2D::AddRectangle(double x0, double y0, double x1, double y1)
{
    // All corners are checked before the first is stored; otherwise a bad one would leave half a
    // rectangle behind.
    if (!Accept("AddRectangle", {x0, y0, x1, y1}))
        return;
    MoveTo(x0, y0);
    LineTo(x1, y0);
    LineTo(x1, y1);
    LineTo(x0, y1);
    // Drawn explicitly, so the outline is complete even in a sub-path that is not closed.
    LineTo(x0, y0);
}

void Shape2D::AddLine(double x0, double y0, double x1, double y1)
{
    if (!Accept("AddLine", {x0, y0, x1, y1}))
        return;
    MoveTo(x0, y0);
    LineTo(x1, y1);
}

// A fill does not change the extent, so the cached bounds stay valid, unlike with a stroke.
void Shape2D::SetFillStyle(const FillStyle& fill) { Current().fill = fill; }

void Shape2D::SetFillColor(const Color& color) { SetFillStyle(FillStyle(color)); }

void Shape2D::SetStrokeStyle(const StrokeStyle& stroke)
{
    // The style is refused as a whole: the earlier stroke, colour included, stays in force.
    if (!UsableStroke(stroke)) {
        Log(kLogError, kLogTag,
            StringFormat("Shape2D::SetStrokeStyle: width %g or miter limit %g is not usable; ignored", stroke.width,
                         stroke.miterLimit));
        return;
    }
    Current().stroke = stroke;
    boundsValid = false;
}

void Shape2D::SetStrokeColor(const Color& color, double width) { SetStrokeStyle(StrokeStyle(color, width)); }

const Rectangle& Shape2D::GetBounds()
{
    if (boundsValid)
        return bounds;
    bool first = true;
    for (const SubPath& sub : subPaths) {
        if (sub.IsEmpty())
            continue;
        Rectangle r = sub.GetBounds();
        if (sub.stroke.IsDrawn()) {
            const double w = sub.stroke.width;
            // Half the stroke lies outside the path: width 4 moves each side out by 2, so the size
            // grows by 4. Only this local copy is widened.
            r = Rectangle(r.x - w / 2.0, r.y - w / 2.0, r.width + w, r.height + w);
        }
        // The first non-empty sub-path sets the bounds outright; merging it into an initial
        // rectangle would draw that one's area in.
        if (first)
            bounds = r;
        else
            bounds.ExpandToInclude(r);
        first = false;
    }
    boundsValid = true;
    return bounds;
}

void Shape2D::TransformPoints(double a, double b, double c, double d, double e, double f)
{
    // Works on a copy, so a transform that takes any sub-path out of range leaves the whole shape
    // as it was.
    std::vector<SubPath> moved = subPaths;
    for (SubPath& sub : moved) {
        sub.Transform(a, b, c, d, e, f);
        // The stroke is checked as well as the points before the copy is accepted.
        if (!UsablePoints(sub.points, sub.commands) || !UsableStroke(sub.stroke)) {
            Log(kLogError, kLogTag,
                StringFormat("Shape2D::TransformPoints: (%g, %g, %g, %g, %g, %g) takes the shape out of range; "
                             "ignored",
                             a, b, c, d, e, f));
            return;
        }
    }
    subPaths = std::move(moved);
    boundsValid = false;
}

bool Shape2D::HasStroke()
{
    for (const SubPath& sub : subPaths)
        if (sub.stroke.IsDrawn())
            return true;
    return false;
}

uint32_t Shape2D::GetCommandCount()
{
    uint32_t count = 0;
    for (const SubPath& sub : subPaths)
        count += uint32_t(sub.commands.size());
    return count;
}

void Shape2D::Append(const Shape2D& other)
{
    // A trailing empty sub-path is dropped with its styles, so the appended ones follow the drawn
    // ones directly.
    if (!subPaths.empty() && Current().IsEmpty())
        subPaths.pop_back();
    subPaths.insert(subPaths.end(), other.subPaths.begin(), other.subPaths.end());
    if (subPaths.empty())
        subPaths.emplace_back(); // the list is never empty
    boundsValid = false;
    figureStart = 0;
}

void Shape2D::Clear()
{
    subPaths.clear();
    // One empty sub-path remains for later drawing calls to write to.
    subPaths.emplace_back();
    boundsValid = false;
    figureStart = 0;
}

uint32_t Shape2D::GetSerializedSize() const
{
    // Has to follow Serialize field by field. One sub-path with two commands, two points and no
    // gradient stops takes 4 + 141 + 8 + 32 = 185 bytes.
    uint32_t size = 4;
    for (const SubPath& sub : subPaths)
        size += kSubPathFixedBytes + 4 * uint32_t(sub.commands.size()) + 16 * uint32_t(sub.points.size()) +
                24 * uint32_t(sub.stroke.fill.stops.size() + sub.fill.stops.size());
    return size;
}

void Shape2D::Serialize(Stream& stream) const
{
    // The order of the fields is the format: Deserialize reads them in this same sequence, each
    // count before its array.
    stream.WriteInt32(int32_t(subPaths.size()));
    for (const SubPath& sub : subPaths) {
        stream.WriteInt32(int32_t(sub.commands.size()));
        stream.Write(sub.commands.data(), int32_t(sub.commands.size() * sizeof(int32_t)));
        stream.WriteInt32(int32_t(sub.points.size()));
        stream.Write(sub.points.data(), int32_t(sub.points.size() * 2 * sizeof(double)));
        sub.stroke.Serialize(stream);
        sub.fill.Serialize(stream);
        stream.WriteInt32(sub.subPathTag);
        stream.WriteBool(sub.closed);
    }
}

std::unique_ptr<Shape2D> Shape2D::Deserialize(Stream& stream)
{
    // A failure gives up the entire shape; sub-paths already read go with it.
    auto fail = [](const char* what) {
        Log(kLogError, kLogTag, StringFormat("Shape2D::Deserialize: %s", what));
        return std::unique_ptr<Shape2D>();
    };
    auto shape = Create();
    int32_t subPathCount = 0;
    // Passes the least a sub-path can occupy; the command and point counts below pass 4 and 16
    // bytes per item in the same way.
    if (!ReadCount(stream, subPathCount, kSubPathFixedBytes))
        return fail("bad sub-path count");
    for (int32_t i = 0; i < subPathCount; ++i) {
        int32_t commandCount = 0, pointCount = 0;
        if (!ReadCount(stream, commandCount, 4))
            return fail("bad command count");
        std::vector<int32_t> commands(static_cast<size_t>(commandCount));
        const int32_t commandBytes = commandCount * 4;
        if (stream.Read(commands.data(), commandBytes) != commandBytes)
            return fail("truncated commands");
        if (!ReadCount(stream, pointCount, 16))
            return fail("bad point count");
        std::vector<Vector2<double>> points(static_cast<size_t>(pointCount));
        const int32_t pointBytes = pointCount * 16;
        if (stream.Read(points.data(), pointBytes) != pointBytes)
            return fail("truncated points");
        StrokeStyle stroke;
        FillStyle fill;
        int32_t tag = 0;
        bool closed = false;
        if (!stroke.Deserialize(stream) || !fill.Deserialize(stream) || !ReadInt32Value(stream, tag) ||
            stream.ReadBool(closed) != 1)
            return fail("truncated styles");
        // Must precede UsablePoints, which trusts the commands when it indexes the points.
        if (!SubPath::IsConsistent(commands, points))
            return fail("commands and points do not agree");
        if (!UsablePoints(points, commands) || !UsableStroke(stroke))
            return fail("coordinates are not finite or out of range");
        shape->AddSubPath(std::move(commands), std::move(points), stroke, fill, tag, closed);
    }
    return shape;
}

void Shape2D::AddSubPath(std::vector<int32_t> commands, std::vector<Vector2<double>> points,
                         const StrokeStyle& stroke, const FillStyle& fill, int32_t tag, bool closed)
{
    // Checked before a sub-path is opened, so refused input leaves the shape unchanged.
    if (!SubPath::IsConsistent(commands, points) || !UsablePoints(points, commands)) {
        Log(kLogError, kLogTag, "Shape2D::AddSubPath: commands and points do not form a usable sub-path; ignored");
        return;
    }
    // An empty current sub-path is filled in place, so the first one read into a new shape leaves
    // no empty one ahead of it.
    if (!Current().IsEmpty())
        subPaths.emplace_back();
    // The setters act on the current sub-path and so follow the step that opens it. An unusable
    // stroke is refused by its setter, while the rest is still stored.
    SetFillStyle(fill);
    SetStrokeStyle(stroke);
    SetSubPathTag(tag);
    SubPath& sub = Current();
    sub.commands = std::move(commands);
    sub.points = std::move(points);
    sub.closed = closed;
    boundsValid = false;
}

} // namespace zavra::render
