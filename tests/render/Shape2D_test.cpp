/*
 * Builds shapes through drawing calls and checks the command codes, points, styles and bounds held
 * by their sub-paths. Most checks are tables of lambdas, each applied to a fresh shape, so no
 * state passes between cases. Shapes are also written to a memory stream and read back, first
 * intact and then damaged. Bad input has two outcomes: Deserialize returns null, while drawing and
 * editing calls leave the shape as it was. SubPath::IsConsistent is the common measure of whether
 * commands and points agree, and shapes accepted from damaged bytes must also tessellate.
 */
#include "render/shapes/Shape2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <functional>
#include <numbers>
#include <limits>

#include "foundation/MemoryStream.h"
#include "render/shapes/TessellatorResult.h"

namespace zavra::render {
namespace shape2_d_test {

using V = Vector2<double>;
// Sub-paths store commands as plain int32_t, so the enum values are converted once here for
// comparison.
constexpr int32_t kMove = int32_t(PathCommand::MoveTo), kLine = int32_t(PathCommand::LineTo),
                  kArc = int32_t(PathCommand::ArcTo);

TEST(Shape2D, NewShape)
{
    // A new shape already owns one sub-path holding one command, so drawing can start without
    // BeginPath and IsEmpty is false.
    Shape2D shape;
    EXPECT_EQ(shape.GetCommandCount(), 1u);
    EXPECT_FALSE(shape.HasStroke());
    EXPECT_FALSE(shape.IsEmpty());
    EXPECT_EQ(shape.GetBounds(), Rectangle(0, 0, 0, 0));
    const SubPath& sub = shape.GetSubPaths().back();
    EXPECT_EQ(sub.fill, FillStyle(Color(0, 0, 0, 1)));
    // No stroke is expressed as a transparent colour with width -1, and HasStroke is false for it.
    EXPECT_EQ(sub.stroke, StrokeStyle(Color(1, 0, 0, 0), -1));
    EXPECT_FALSE(sub.closed);
    EXPECT_EQ(sub.subPathTag, 0);
}

TEST(Shape2D, DrawingBuildsCommandsAndPoints)
{
    // One drawing sequence and what it must leave behind. Only the first sub-path is compared in
    // detail; any others are just counted.
    struct Case {
        const char* name;
        std::function<void(Shape2D&)> draw;
        size_t subPaths;
        std::vector<int32_t> commands; // of the first sub-path
        std::vector<V> points;
        bool closed;
    };
    // A closed sub-path gains a line back to its figure's start when the figure ends, so two drawn
    // lines become three. AddRectangle returns to its first corner by itself and leaves the closed
    // flag alone.
    const Case cases[] = {
        {"consecutive moves collapse", [](Shape2D& s) { s.MoveTo(1, 1); s.MoveTo(5, 5); s.LineTo(6, 5); }, 1,
         {kMove, kLine}, {{5, 5}, {6, 5}}, false},
        {"closed path closes its figure",
         [](Shape2D& s) { s.BeginClosedPath(); s.MoveTo(0, 0); s.LineTo(10, 0); s.LineTo(10, 10); s.BeginPath(); },
         2, {kMove, kLine, kLine, kLine}, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, true},
        {"open path does not",
         [](Shape2D& s) { s.MoveTo(0, 0); s.LineTo(10, 0); s.LineTo(10, 10); s.BeginPath(); }, 2,
         {kMove, kLine, kLine}, {{0, 0}, {10, 0}, {10, 10}}, false},
        {"empty sub-path is reused, closed flag kept", [](Shape2D& s) { s.BeginClosedPath(); s.BeginPath(); }, 1,
         {kMove}, {{0, 0}}, true},
        {"rectangle", [](Shape2D& s) { s.AddRectangle(0, 0, 2, 1); }, 1, {kMove, kLine, kLine, kLine, kLine},
         {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}, false},
        {"second figure in a closed sub-path closes the first",
         [](Shape2D& s) {
             s.BeginClosedPath();
             s.MoveTo(0, 0);
             s.LineTo(1, 0);
             s.LineTo(1, 1);
             // Moving on inside a closed sub-path first ends the current figure, adding the line
             // from (1, 1) back to (0, 0) before the new move.
             s.MoveTo(5, 5);
             s.LineTo(6, 5);
             s.LineTo(6, 6);
             // Closes the second figure and opens a new sub-path, which is why two are expected
             // although BeginPath is not called.
             s.ClosePath();
         },
         2, {kMove, kLine, kLine, kLine, kMove, kLine, kLine, kLine},
         {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {5, 5}, {6, 5}, {6, 6}, {5, 5}}, true},
        {"new path after drawing starts a fresh sub-path",
         [](Shape2D& s) { s.AddLine(0, 0, 1, 1); s.BeginPath(); s.AddLine(2, 2, 3, 3); }, 2, {kMove, kLine},
         {{0, 0}, {1, 1}}, false},
    };
    for (const Case& c : cases) {
        Shape2D shape;
        c.draw(shape);
        ASSERT_EQ(shape.GetSubPaths().size(), c.subPaths) << c.name;
        const SubPath& sub = shape.GetSubPaths().front();
        EXPECT_EQ(sub.commands, c.commands) << c.name;
        EXPECT_EQ(sub.points, c.points) << c.name;
        EXPECT_EQ(sub.closed, c.closed) << c.name;
        EXPECT_TRUE(SubPath::IsConsistent(sub.commands, sub.points)) << c.name;
    }
}

TEST(Shape2D, StylesSetOnAnEmptySubPathCarryOverToTheNextPath)
{
    Shape2D shape;
    shape.SetSubPathTag(1);
    shape.SetFillColor(Color(0, 1, 0, 1));
    // The current sub-path has no drawing yet, so it is reused and keeps the tag and fill set
    // before this call.
    shape.BeginClosedPath();
    shape.AddRectangle(0, 0, 1, 1);
    // Now the current sub-path has content, so a new one is started with default tag and fill;
    // nothing is inherited from the green one.
    shape.BeginPath();
    shape.AddRectangle(0, 0, 1, 1);
    ASSERT_EQ(shape.GetSubPaths().size(), 2u);
    EXPECT_EQ(shape.GetSubPaths()[0].subPathTag, 1);
    EXPECT_EQ(shape.GetSubPaths()[0].fill, FillStyle(Color(0, 1, 0, 1)));
    EXPECT_EQ(shape.GetSubPaths()[1].subPathTag, 0);
    EXPECT_EQ(shape.GetSubPaths()[1].fill, FillStyle(Color(0, 0, 0, 1)));
}

TEST(Shape2D, Bounds)
{
    struct Case {
        const char* name;
        std::function<void(Shape2D&)> draw;
        // Position and size, unlike AddRectangle, which takes two corners. Corners (5, -3) and (6,
        // 2) united with (0, 0) and (1, 1) give {0, -3, 6, 5}.
        Rectangle expected;
        double tolerance;
    };
    // A stroke of width 4 adds 2 on each side, so a 10 by 10 square becomes 14 by 14 starting at
    // -2. A tolerance of 0 demands equality; the arc needs slack for its sine and cosine.
    const Case cases[] = {
        {"stroke grows by half the width",
         [](Shape2D& s) { s.SetStrokeColor(Color(0, 0, 0, 1), 4); s.AddRectangle(0, 0, 10, 10); },
         {-2, -2, 14, 14}, 0},
        {"no stroke", [](Shape2D& s) { s.AddRectangle(0, 0, 10, 10); }, {0, 0, 10, 10}, 0},
        {"quarter arc", [](Shape2D& s) { s.MoveTo(10, 0); s.ArcTo(0, 0, 90); }, {0, 0, 10, 10}, 1e-12},
        {"two sub-paths united",
         [](Shape2D& s) { s.AddRectangle(0, 0, 1, 1); s.BeginPath(); s.AddRectangle(5, -3, 6, 2); }, {0, -3, 6, 5},
         0},
    };
    for (const Case& c : cases) {
        Shape2D shape;
        c.draw(shape);
        const Rectangle r = shape.GetBounds();
        EXPECT_NEAR(r.x, c.expected.x, c.tolerance) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, c.tolerance) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, c.tolerance) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, c.tolerance) << c.name;
    }
}

TEST(Shape2D, ArcToComputesItsEndPointAndIgnoresDegenerateArcs)
{
    Shape2D shape;
    shape.MoveTo(10, 0);
    // The centre and a sweep in degrees are given, and the end point is worked out from the
    // current point: (10, 0) turned by 90 about the origin is (0, 10).
    shape.ArcTo(0, 0, 90);
    const SubPath& sub = shape.GetSubPaths().back();
    ASSERT_EQ(sub.commands.back(), kArc);
    EXPECT_NEAR(sub.points.back().x, 0, 1e-12);
    EXPECT_NEAR(sub.points.back().y, 10, 1e-12);
    // The point before the end holds the sweep in x, converted to radians, so it is not a position
    // on the path.
    EXPECT_DOUBLE_EQ(sub.points[sub.points.size() - 2].x, std::numbers::pi / 2);

    Shape2D degenerate;
    degenerate.MoveTo(10, 0);
    degenerate.GetBounds();
    degenerate.ArcTo(0, 0, 0);
    degenerate.ArcTo(10, 0, 45); // centre on the current point
    // Neither a zero sweep nor a zero radius adds a command, so the single move remains.
    EXPECT_EQ(degenerate.GetCommandCount(), 1u);
}

TEST(Shape2D, AppendDropsTheEmptyCurrentSubPath)
{
    Shape2D source;
    source.AddRectangle(0, 0, 1, 1);
    source.BeginPath();
    source.AddRectangle(10, 10, 12, 13);
    Shape2D target;
    // Asks for the bounds while the shape is still empty, so the check after Append fails if that
    // earlier answer were kept.
    target.GetBounds();
    target.Append(source);
    // Two and not three: the target's untouched sub-path is dropped before the source's are added.
    EXPECT_EQ(target.GetSubPaths().size(), 2u);
    EXPECT_EQ(target.GetBounds(), Rectangle(0, 0, 12, 13));
    target.Clear();
    // Clear goes back to one empty sub-path, not to none, so GetSubPaths().back() stays valid.
    EXPECT_EQ(target.GetSubPaths().size(), 1u);
    EXPECT_TRUE(target.GetSubPaths()[0].IsEmpty());
}

TEST(Shape2D, TransformPointsAndClone)
{
    Shape2D shape;
    shape.AddRectangle(0, 0, 2, 1);
    auto copy = shape.Clone();
    // Maps x to 2x + 1 and y to 3y + 1, so the corners (0, 0) and (2, 1) become (1, 1) and (5, 4),
    // a size of 4 by 3.
    shape.TransformPoints(2, 0, 0, 3, 1, 1);
    EXPECT_EQ(shape.GetBounds(), Rectangle(1, 1, 4, 3));
    EXPECT_EQ(copy->GetBounds(), Rectangle(0, 0, 2, 1)) << "a clone is independent";
    // The first two factors make the new x and the next two the new y, here -y and x. The corners
    // (1, 1) and (5, 4) go to (-1, 1) and (-4, 5).
    shape.Transform(0, -1, 1, 0);
    EXPECT_EQ(shape.GetBounds(), Rectangle(-4, 1, 3, 4));
}

TEST(Shape2D, ByteFormRoundTrip)
{
    Shape2D shape;
    // A gradient fill, a stroke with join and cap, and all curve kinds are combined so that the
    // optional parts of the byte form are exercised.
    shape.BeginFill(FillStyle({{Color(1, 0, 0, 1), 0}, {Color(0, 0, 1, 0.5f), 1}}, 1, 1,
                              std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}.data(), 0, 0, 10, 10, 0));
    shape.SetSubPathTag(3);
    StrokeStyle stroke(Color(0, 1, 0, 1), 2.5);
    stroke.join = 1;
    stroke.cap = 2;
    shape.SetStrokeStyle(stroke);
    shape.MoveTo(0, 0);
    shape.QuadTo(5, 10, 10, 0);
    shape.CubicTo(12, -3, 14, 3, 16, 0);
    shape.ArcTo(20, 0, 45);
    // The second sub-path has default styles, which shows that styles are stored for each sub-path
    // and not once for the shape.
    shape.BeginPath();
    shape.AddLine(1, 2, 3, 4);
    MemoryStream out(64, 256);
    shape.Serialize(out);
    // The announced size must equal the bytes really written, as a caller may reserve room from
    // it.
    EXPECT_EQ(out.Tell(), int64_t(shape.GetSerializedSize()));
    MemoryStream in(out.GetData(), int32_t(out.Tell()));
    auto read = Shape2D::Deserialize(in);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetSubPaths().size(), shape.GetSubPaths().size());
    for (size_t i = 0; i < shape.GetSubPaths().size(); ++i) {
        const SubPath& a = shape.GetSubPaths()[i];
        const SubPath& b = read->GetSubPaths()[i];
        EXPECT_EQ(a.commands, b.commands);
        EXPECT_EQ(a.points, b.points);
        EXPECT_EQ(a.fill, b.fill);
        EXPECT_EQ(a.stroke, b.stroke);
        EXPECT_EQ(a.subPathTag, b.subPathTag);
        EXPECT_EQ(a.closed, b.closed);
    }
    EXPECT_EQ(read->GetBounds(), shape.GetBounds());
}

TEST(Shape2D, CorruptByteFormsAreRefused)
{
    Shape2D shape;
    shape.BeginClosedPath();
    shape.AddRectangle(0, 0, 5, 5);
    MemoryStream out(64, 256);
    shape.Serialize(out);
    const std::vector<uint8_t> good(out.GetData(), out.GetData() + out.Tell());
    // Works on a fresh copy of the good bytes, so each case carries a single fault. The patched
    // range must lie within the buffer, as memcpy does not check it.
    auto patched = [&](size_t at, const void* bytes, size_t n) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, bytes, n);
        return b;
    };
    // At four bytes per command, 0x40000000 entries make 2^32 bytes, which wraps to 0 in 32 bits.
    // A size check multiplying in that width would let it through.
    const int32_t huge = 0x40000000, badCode = 9, wrongPoints = 4;
    const double nan = std::numeric_limits<double>::quiet_NaN(), far = 1e12;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Layout: sub-path count (4), command count (4), 5 commands (20), point
    // count (4), points from offset 32.
    const Case cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"empty", {}},
        {"huge sub-path count", patched(0, &huge, 4)},
        {"huge command count", patched(4, &huge, 4)},
        {"unknown command", patched(12, &badCode, 4)},
        {"points do not match commands", patched(28, &wrongPoints, 4)},
        {"NaN coordinate", patched(40, &nan, 8)},
        {"coordinate out of range", patched(48, &far, 8)},
    };
    // Offset 12 is the second command, 28 the point count, 40 the y of the first point and 48 the
    // x of the second. The empty case is a stream of length 0.
    for (const Case& c : cases) {
        MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(Shape2D::Deserialize(in), nullptr) << c.name;
    }
}

TEST(Shape2D, AddSubPathRefusesListsThatDoNotAgree)
{
    Shape2D shape;
    const StrokeStyle stroke(Color(0, 0, 0, 1), 1);
    const FillStyle fill(Color(0, 0, 0, 1));
    shape.AddSubPath({kMove, kLine}, {{0, 0}}, stroke, fill, 0, false);        // a point short
    shape.AddSubPath({kLine}, {{0, 0}}, stroke, fill, 0, false);               // no leading move
    shape.AddSubPath({kMove, 42}, {{0, 0}, {1, 1}}, stroke, fill, 0, false);   // unknown command
    // A refused list leaves no trace: the shape still has just the command it was created with.
    EXPECT_EQ(shape.GetCommandCount(), 1u);
    shape.AddSubPath({kMove, kLine}, {{0, 0}, {3, 4}}, stroke, fill, 1, true);
    ASSERT_EQ(shape.GetSubPaths().size(), 1u) << "the fresh sub-path is reused";
    EXPECT_EQ(shape.GetSubPaths()[0].subPathTag, 1);
    EXPECT_TRUE(shape.GetSubPaths()[0].closed);
}

TEST(Shape2D, RandomlyDamagedByteFormsNeverYieldUnusableShapes)
{
    Shape2D shape;
    shape.BeginFill(FillStyle::TwoColor(Color(1, 0, 0, 1), Color(0, 0, 1, 1)));
    shape.SetStrokeColor(Color(0, 1, 0, 1), 2);
    shape.MoveTo(0, 0);
    shape.CubicTo(5, 10, 15, 10, 20, 0);
    shape.ArcTo(10, 0, 90);
    shape.BeginPath();
    shape.AddLine(1, 1, 2, 2);
    MemoryStream out(64, 256);
    shape.Serialize(out);
    const std::vector<uint8_t> good(out.GetData(), out.GetData() + out.Tell());
    // A fixed seed makes the damage the same in each run, so a failing trial can be repeated.
    uint32_t seed = 2024;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the modulo operations use the value.
        return seed >> 8;
    };
    int accepted = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<uint8_t> bytes = good;
        // One to four bit flips. Two may hit the same bit and cancel, so a trial can end up with
        // the good bytes again.
        const int flips = 1 + int(next() % 4);
        for (int f = 0; f < flips; ++f)
            bytes[next() % bytes.size()] ^= uint8_t(1u << (next() % 8));
        // About one trial in five is also cut short, to a length from 0 up to one less than the
        // full size.
        if (next() % 5 == 0)
            bytes.resize(next() % bytes.size());
        MemoryStream in(bytes.data(), int32_t(bytes.size()));
        auto read = Shape2D::Deserialize(in);
        if (!read)
            continue;
        ++accepted;
        // Whatever is accepted is consistent and usable downstream.
        for (const SubPath& sub : read->GetSubPaths())
            ASSERT_TRUE(SubPath::IsConsistent(sub.commands, sub.points));
        TessellatorResult result;
        // The tessellator is given the address of the result, so the result is declared first and
        // outlives it.
        Tessellator tess(&result, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
        EXPECT_TRUE(tess.Tessellate(read.get(), 4.0));
    }
    // Without this, a reader that refused everything would pass, since the checks above run only
    // for accepted shapes.
    EXPECT_GT(accepted, 0) << "flips in colours or styles still read back";
}

TEST(Shape2D, NonFiniteAndOutOfRangeInputIsIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(Shape2D&)> draw;
    };
    // Some rows are finite but too large. A half turn about x = 9.9e8 ends near 1.98e9 although
    // the centre itself is smaller, and scaling by 1e300 gives 2e300, still below infinity, so a
    // test for finiteness alone would not catch them.
    const Case cases[] = {
        {"MoveTo NaN", [&](Shape2D& s) { s.MoveTo(nan, 0); }},
        {"LineTo inf", [&](Shape2D& s) { s.LineTo(1, inf); }},
        {"QuadTo far", [&](Shape2D& s) { s.QuadTo(2e9, 0, 1, 1); }},
        {"CubicTo NaN", [&](Shape2D& s) { s.CubicTo(0, 0, 1, nan, 2, 2); }},
        {"ArcTo NaN sweep", [&](Shape2D& s) { s.ArcTo(5, 5, nan); }},
        {"ArcTo infinite centre", [&](Shape2D& s) { s.ArcTo(inf, 5, 30); }},
        {"ArcTo end beyond range", [&](Shape2D& s) { s.ArcTo(9.9e8, 0, 180); }},
        {"AddRectangle NaN", [&](Shape2D& s) { s.AddRectangle(0, 0, nan, 1); }},
        {"AddLine inf", [&](Shape2D& s) { s.AddLine(-inf, 0, 1, 1); }},
        {"stroke width NaN", [&](Shape2D& s) { s.SetStrokeColor(Color(0, 0, 0, 1), nan); }},
        {"transform to infinity", [&](Shape2D& s) { s.TransformPoints(1e300, 0, 0, 1e300, 0, 0); }},
        {"transform NaN", [&](Shape2D& s) { s.TransformPoints(1, 0, 0, 1, nan, 0); }},
    };
    for (const Case& c : cases) {
        Shape2D shape;
        shape.MoveTo(1, 1);
        shape.LineTo(2, 2);
        // A full copy taken before the bad call is the reference. The shape already has a line, so
        // an ignored transform must leave real points unmoved, and a bad stroke width must not
        // replace the existing style.
        const Shape2D before = shape;
        c.draw(shape);
        const SubPath& a = shape.GetSubPaths().back();
        const SubPath& b = before.GetSubPaths().back();
        EXPECT_EQ(a.commands, b.commands) << c.name;
        EXPECT_EQ(a.points, b.points) << c.name;
        EXPECT_EQ(a.stroke, b.stroke) << c.name;
    }
}

}  // namespace shape2_d_test
} // namespace zavra::render
