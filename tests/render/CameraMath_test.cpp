// Camera, view and projection arithmetic, checked against worked examples
// and against brute-force reference computations (matrix products by hand,
// point-by-point searches over tile grids).

#include "render/scene/CameraDef.h"
#include "render/scene/Matrix4.h"
#include "render/scene/Projection.h"
#include "render/image/TileGrid.h"
#include "render/scene/ViewDef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <cstring>
#include <limits>
#include <iterator>
#include <random>
#include <vector>

namespace zavra::render {
namespace camera_math_test {

Vector4d Apply(const Matrix4& m, double x, double y, double z) { return m.Transform({x, y, z, 1.0}); }

TEST(Matrix4Test, OrthoForPixelSpaceMapsCornersAndKeepsZ) {
    Matrix4 m;
    m.SetOrtho(0, 800, 600, 0, -1, 1);
    EXPECT_EQ(m[10], 1.0) << "view space looks along +z";
    struct Case {
        double x, y, z;
        double ex, ey, ez;
    };
    const Case cases[] = {{0, 0, 0, -1, 1, 0}, {800, 600, 0, 1, -1, 0}, {400, 300, 0.5, 0, 0, 0.5}};
    for (const Case& c : cases) {
        const Vector4d p = Apply(m, c.x, c.y, c.z);
        EXPECT_DOUBLE_EQ(p.x, c.ex);
        EXPECT_DOUBLE_EQ(p.y, c.ey);
        EXPECT_DOUBLE_EQ(p.z, c.ez);
        EXPECT_DOUBLE_EQ(p.w, 1.0);
    }
}

TEST(Matrix4Test, FrustumIsTheClassicOneWithTheThirdColumnNegated) {
    Matrix4 m;
    m.SetFrustum(-2, 2, -1, 1, 1, 10);
    // The classic OpenGL frustum, written out by hand.
    const double classic[16] = {2.0 / 4, 0, 0, 0, 0, 2.0 / 2, 0, 0, 0, 0, -11.0 / 9, -1, 0, 0, -20.0 / 9, 0};
    for (int i = 0; i < 16; ++i) {
        const double expected = (i >= 8 && i < 12) ? -classic[i] : classic[i];
        EXPECT_DOUBLE_EQ(m[i], expected) << i;
    }
    // A point on the near plane straight ahead lands at depth -1.
    const Vector4d p = Apply(m, 0, 0, 1);
    EXPECT_DOUBLE_EQ(p.z / p.w, -1.0);
}

// The draws multiply the view by each entity's transform every frame the
// camera moves, and the pixels depend on every bit of the product: for
// matrices that move points within the plane (as cameras and entity
// transforms do), with zeros of either sign, tiny and huge values and some
// that are not finite, the product is the term-by-term sum from 0 in order,
// to the bit.
TEST(Matrix4Test, PlanarProductsAreTheTermByTermSumToTheBit) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-3, 3);
    std::uniform_int_distribution<int> pick(0, 15);
    const double odd[] = {0.0, -0.0, 1e-300, -1e300, 1.0, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(), 5e-324};
    const size_t planarZeros[] = {2, 3, 6, 7, 8, 9, 11};
    const auto planar = [&](bool odds) {
        Matrix4 m;
        for (int i = 0; i < 16; ++i) m[i] = value(random);
        for (const size_t i : planarZeros) m[static_cast<int>(i)] = pick(random) < 8 ? 0.0 : -0.0;
        // Now and then an odd value anywhere, which may make the matrix not
        // planar at all.
        if (odds) m[pick(random)] = odd[static_cast<size_t>(pick(random)) % std::size(odd)];
        return m;
    };
    size_t narrowed = 0;
    for (int round = 0; round < 4000; ++round) {
        const Matrix4 a = planar(round % 3 == 0), b = planar(round % 5 == 0);
        const Matrix4 ab = a * b;
        const bool bothPlanar = a.IsPlanar() && b.IsPlanar();
        // Poisoned, so that an element the products leave unwritten shows.
        Matrix4f drawn, fromTerms;
        drawn.fill(std::numeric_limits<float>::quiet_NaN());
        fromTerms.fill(std::numeric_limits<float>::quiet_NaN());
        if (bothPlanar) {
            Matrix4::PlanarProductToFloat(a, b, drawn);
            // The same from the terms of b that a table keeps.
            Matrix4::PlanarProductToFloat(a, b.GetPlanarTerms(), fromTerms);
            EXPECT_EQ(std::memcmp(drawn.data(), fromTerms.data(), sizeof drawn), 0) << "round " << round;
        }
        narrowed += bothPlanar;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
                const double got = ab[4 * c + r];
                if (bothPlanar) {
                    const float single = static_cast<float>(sum);
                    EXPECT_EQ(std::memcmp(&drawn[size_t(4 * c + r)], &single, sizeof single), 0)
                        << "round " << round << " element " << 4 * c + r << " narrowed";
                }
                if (std::isnan(sum)) {
                    EXPECT_TRUE(std::isnan(got)) << "round " << round << " element " << 4 * c + r;
                } else {
                    EXPECT_EQ(std::memcmp(&got, &sum, sizeof got), 0)
                        << "round " << round << " element " << 4 * c + r << ": " << got << " for " << sum;
                }
            }
        }
    }
    EXPECT_GT(narrowed, 2000u) << "most pairs are planar";
    // A camera's view-projection times an entity's placement, as drawn.
    CameraDef camera(Camera2D{960.25, -540.5, 0.8137, 17.5}, Viewport{0, 0, 1920, 1080}, -1.0f, 1.0f);
    Matrix4 placement;
    placement[0] = placement[5] = 0.25 * std::cos(0.3);
    placement[1] = 0.25 * std::sin(0.3);
    placement[4] = -placement[1];
    placement[12] = 123.456, placement[13] = -7.5, placement[14] = 2.0;
    const Matrix4 viewProjection = GetViewProjection(camera);
    const Matrix4 drawn = viewProjection * placement;
    const Matrix4 general = viewProjection.GeneralProduct(placement);
    EXPECT_EQ(std::memcmp(drawn.m.data(), general.m.data(), sizeof drawn.m), 0);
    ASSERT_TRUE(viewProjection.IsPlanar() && placement.IsPlanar());
    Matrix4f single{};
    Matrix4::PlanarProductToFloat(viewProjection, placement, single);
    const Matrix4f expected = general.ToFloat();
    EXPECT_EQ(std::memcmp(single.data(), expected.data(), sizeof single), 0);
    // Not planar: a z term in x, a perspective row, an infinity.
    for (const int element : {8, 3, 11}) {
        Matrix4 bent = placement;
        bent[element] = 0.5;
        EXPECT_FALSE(bent.IsPlanar()) << element;
    }
    Matrix4 infinite = placement;
    infinite[12] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(infinite.IsPlanar());
}

// Planar: elements 2, 3, 6, 7, 8, 9 and 11 zero (of either sign) and all
// sixteen finite. Each element of a planar matrix in turn takes each value
// of a table (zeros, the smallest subnormal, the largest finite values,
// infinities and NaNs with the sign and payload bits set or not), against a
// plain reading of that definition.
TEST(Matrix4Test, PlanarIsTheZerosAndFinitenessOfEveryElement) {
    const auto fromBits = [](uint64_t bits) {
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    const double values[] = {0.0,
                             -0.0,
                             5e-324,
                             -5e-324,
                             1.0,
                             -2.5,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             fromBits(0xFFF0000000000001ull),
                             fromBits(0x7FF8000000000001ull),
                             fromBits(0x7FEFFFFFFFFFFFFFull),
                             fromBits(0x8000000000000001ull)};
    const auto reference = [](const Matrix4& m) {
        for (const int i : {2, 3, 6, 7, 8, 9, 11}) {
            if (m[i] != 0.0) return false;
        }
        for (int i = 0; i < 16; ++i) {
            if (!std::isfinite(m[i])) return false;
        }
        return true;
    };
    Matrix4 base;
    base[0] = 0.75, base[1] = -0.25, base[4] = 0.25, base[5] = 0.75;
    base[10] = 1.0, base[12] = -310.5, base[13] = 42.0, base[14] = 0.5, base[15] = 1.0;
    ASSERT_TRUE(base.IsPlanar());
    size_t planarCount = 0;
    for (int element = 0; element < 16; ++element) {
        for (const double value : values) {
            Matrix4 m = base;
            m[element] = value;
            EXPECT_EQ(m.IsPlanar(), reference(m)) << "element " << element << " value " << value;
            planarCount += reference(m);
            // The same value in two places at once, one of them element 15.
            m[15] = value;
            EXPECT_EQ(m.IsPlanar(), reference(m)) << "element " << element << " and 15, value " << value;
        }
    }
    EXPECT_GT(planarCount, 16u * 4u) << "most finite values leave the matrix planar";
    // A matrix of nothing but negative zeros is planar; one of NaNs is not.
    Matrix4 zeros, nans;
    for (int i = 0; i < 16; ++i) zeros[i] = -0.0, nans[i] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(zeros.IsPlanar());
    EXPECT_FALSE(nans.IsPlanar());
}

TEST(Matrix4Test, ProductAndInverseAgainstAHandWrittenProduct) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-3, 3);
    for (int round = 0; round < 20; ++round) {
        Matrix4 a, b;
        for (int i = 0; i < 16; ++i) a[i] = value(random), b[i] = value(random);
        const Matrix4 ab = a * b;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
                EXPECT_NEAR(ab[4 * c + r], sum, 1e-12);
            }
        }
        Matrix4 inverse;
        ASSERT_TRUE(a.Invert(inverse));
        const Matrix4 identity = a * inverse;
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(identity[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-9);
    }
    Matrix4 singular;
    singular[0] = 0;
    Matrix4 untouched;
    untouched[3] = 42;
    EXPECT_FALSE(singular.Invert(untouched));
    EXPECT_EQ(untouched[3], 42);
}

TEST(CameraDefTest, ViewMatrixOfDefaultAndRotatedCameras) {
    EXPECT_EQ(GetViewMatrix(CameraDef()), Matrix4::Identity());

    CameraDef rotated;
    rotated.rotation = 90;
    const Matrix4 view = GetViewMatrix(rotated);
    EXPECT_NEAR(view[0], 0, 1e-15);
    EXPECT_NEAR(view[1], 1, 1e-15);
    EXPECT_NEAR(view[4], -1, 1e-15);

    // A world point maps to S * R * (p - position), computed here directly.
    CameraDef camera;
    camera.x = 10, camera.y = -4, camera.z = 2, camera.rotation = 30;
    camera.scaleX = 2, camera.scaleY = 3, camera.scaleZ = 0.5;
    const double t = 30 * std::numbers::pi / 180;
    const double px = 7, py = 5, pz = 1;
    const double dx = px - 10, dy = py + 4, dz = pz - 2;
    const Vector4d p = Apply(GetViewMatrix(camera), px, py, pz);
    EXPECT_NEAR(p.x, 2 * (std::cos(t) * dx - std::sin(t) * dy), 1e-12);
    EXPECT_NEAR(p.y, 3 * (std::sin(t) * dx + std::cos(t) * dy), 1e-12);
    EXPECT_NEAR(p.z, 0.5 * dz, 1e-12);
}

TEST(CameraDefTest, TwoDimensionalCameraIsCentredWithYDown) {
    const Viewport viewport{0, 0, 800, 600};
    const CameraDef camera(Camera2D{100, 50, 2, 0}, viewport, -1, 1);
    EXPECT_DOUBLE_EQ(camera.projection[0], 1.0 / 200);
    EXPECT_DOUBLE_EQ(camera.projection[5], -1.0 / 150);
    const Matrix4 viewProjection = GetViewProjection(camera);
    // The camera's point lands at the viewport's centre; one pixel right is
    // half a world unit at zoom 2.
    const Vector2<float> centre = ProjectToPixels(100, 50, 0, viewProjection, viewport);
    EXPECT_FLOAT_EQ(centre.x, 400);
    EXPECT_FLOAT_EQ(centre.y, 300);
    const Vector2<float> right = ProjectToPixels(100.5, 50.5, 0, viewProjection, viewport);
    EXPECT_FLOAT_EQ(right.x, 401);
    EXPECT_FLOAT_EQ(right.y, 301) << "y grows downwards";
}

TEST(CameraDefTest, VisibleBoundsAreTheViewportInTheWorld) {
    struct Case {
        const char* what;
        Camera2D camera;
        float minX, minY, maxX, maxY;
    };
    // A rotated view shows the bounds of the rotated rectangle: for 90
    // degrees the 800x600 viewport at zoom 1 covers 600 wide and 800 high.
    const Case cases[] = {{"plain", {0, 0, 1, 0}, -400, -300, 400, 300},
                          {"zoomed and moved", {1000, 20, 4, 0}, 900, -55, 1100, 95},
                          {"rotated a quarter turn", {0, 0, 1, 90}, -300, -400, 300, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewDef view;
        EXPECT_TRUE(view.visibleBounds.IsEmpty()) << "invalidated until updated";
        view.viewport = {0, 0, 800, 600};
        view.SetCamera(CameraDef(c.camera, view.viewport, -1, 1));
        view.UpdateMatrices();
        EXPECT_NEAR(view.visibleBounds.min.x, c.minX, 1e-3);
        EXPECT_NEAR(view.visibleBounds.min.y, c.minY, 1e-3);
        EXPECT_NEAR(view.visibleBounds.max.x, c.maxX, 1e-3);
        EXPECT_NEAR(view.visibleBounds.max.y, c.maxY, 1e-3);
    }

    // Pixel space with an identity view covers exactly the pixels.
    CameraDef pixels;
    pixels.projection.SetOrtho(0, 640, 480, 0, -1, 1);
    const BoundingBox<float> bounds = ComputeVisibleBounds(pixels, 0);
    EXPECT_FLOAT_EQ(bounds.min.x, 0);
    EXPECT_FLOAT_EQ(bounds.min.y, 0);
    EXPECT_FLOAT_EQ(bounds.max.x, 640);
    EXPECT_FLOAT_EQ(bounds.max.y, 480);

    // A camera of zoom 0 sees nothing rather than garbage.
    ViewDef broken;
    broken.viewport = {0, 0, 800, 600};
    CameraDef flat;
    flat.projection.SetOrtho(0, 0, 0, 0, -1, 1);
    broken.SetCamera(flat);
    broken.UpdateMatrices();
    EXPECT_TRUE(broken.visibleBounds.IsEmpty());
}

TEST(ProjectionTest, PointsRoundTripThroughProjectAndUnproject) {
    const Viewport viewport{10, 20, 640, 480};
    const CameraDef camera(Camera2D{-30, 70, 1.5, 25}, viewport, -1, 1);
    const Matrix4 viewProjection = GetViewProjection(camera);
    for (double wx : {-100.0, 0.0, 37.5}) {
        for (double wy : {-20.0, 70.0, 300.0}) {
            const Vector2<float> pixel = ProjectToPixels(wx, wy, 0, viewProjection, viewport);
            const auto world = DivideByW(Unproject(pixel, viewProjection, viewport));
            EXPECT_NEAR(world[0], wx, 1e-3);
            EXPECT_NEAR(world[1], wy, 1e-3);
        }
    }
    EXPECT_EQ(Unproject({1, 1}, Matrix4{std::array<double, 16>{}}, viewport), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(ProjectionTest, AffineTransformsOfPointsAndBounds) {
    Matrix4 m;
    m[0] = 2, m[1] = 1, m[4] = -1, m[5] = 3, m[12] = 5, m[13] = -7;
    const Vector2<float> in[3] = {{0, 0}, {1, 2}, {-4, 0.5f}};
    Vector2<float> out[3], back[3];
    TransformPoints2D(m, 3, in, out);
    EXPECT_EQ(out[1], (Vector2<float>{2 - 2 + 5, 1 + 6 - 7}));
    InverseTransformPoints2D(m, 3, out, back);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i].x, in[i].x, 1e-5);
        EXPECT_NEAR(back[i].y, in[i].y, 1e-5);
    }
    Vector2<float> untouched{9, 9};
    TransformPoints2D(m, 0, in, &untouched);
    TransformPoints2D(m, -3, in, &untouched);
    EXPECT_EQ(untouched, (Vector2<float>{9, 9}));

    // Bounds of the mapped corners, against mapping the corners one by one.
    const BoundingBox<float> box({1, 1}, {3, 2});
    const BoundingBox<float> mapped = TransformBounds(m, box);
    Vector2<float> corners[4], mappedCorners[4];
    box.GetCorners(corners);
    TransformPoints2D(m, 4, corners, mappedCorners);
    const BoundingBox<float> expected(mappedCorners, 4);
    EXPECT_EQ(mapped.min, expected.min);
    EXPECT_EQ(mapped.max, expected.max);
    const BoundingBox<float> restored = InverseTransformBounds(m, BoundingBox<float>({5, 5}, {5, 5}));
    EXPECT_NEAR(restored.min.x, restored.max.x, 1e-6);
}

TEST(ProjectionTest, OnScreenLengthsAndAreas) {
    const Viewport viewport{0, 0, 800, 600};
    for (double rotation : {0.0, 30.0, 90.0, 200.0}) {
        SCOPED_TRACE(rotation);
        const CameraDef camera(Camera2D{0, 0, 2, rotation}, viewport, -1, 1);
        const Matrix4f m = GetViewProjection(camera).ToFloat();
        // At zoom 2 a world unit is two pixels, whatever the rotation.
        const Vector2<float> lengths = ProjectLengthsToPixels(10, 5, m, viewport);
        EXPECT_NEAR(lengths.x, 20, 1e-3);
        EXPECT_NEAR(lengths.y, 10, 1e-3);
        EXPECT_NEAR(ProjectedAreaToPixels(10, 5, m, viewport), 200, 1e-2);
        EXPECT_EQ(ProjectedAreaToPixels(0, 5, m, viewport), 0.0f);
        EXPECT_EQ(ProjectedAreaToPixels(10, 0, m, viewport), 0.0f);
    }
    // A mirrored view still gives a positive area.
    Matrix4 mirrored;
    mirrored.SetOrtho(800, 0, 0, 600, -1, 1);
    EXPECT_GT(ProjectedAreaToPixels(3, 4, mirrored.ToFloat(), viewport), 0.0f);
    const Vector2<float> offset = ProjectVectorToPixels(1, 0, mirrored.ToFloat(), viewport);
    EXPECT_FLOAT_EQ(offset.x, -1);
}

TEST(ProjectionTest, NormalisedDeviceCoordinatesToPixels) {
    const Viewport viewport{100, 50, 200, 100};
    EXPECT_EQ(NDCToPixels(-1, 1, viewport), (Vector2<float>{100, 50}));
    EXPECT_EQ(NDCToPixels(1, -1, viewport), (Vector2<float>{300, 150}));
    EXPECT_EQ(NDCToPixels(0, 0, viewport), (Vector2<float>{200, 100}));
}

TEST(RectangleMathTest, ScaleAndLetterbox) {
    EXPECT_EQ(ScaleRect({3, 5, 101, 51}, 1.5f, 2.0f), (Viewport{4, 10, 151, 102}));
    struct Case {
        int w1, h1, pw, ph, w2, h2;
        Viewport expected;
    };
    const Case cases[] = {
        {1000, 500, 2000, 1000, 400, 400, {500, 0, 1000, 1000}},  // wider view: bars left and right
        {400, 800, 400, 800, 400, 200, {0, 300, 400, 200}},       // taller view: bars above and below
        {640, 480, 640, 480, 640, 480, {0, 0, 640, 480}},         // same aspect
        {800, 600, 1000, 750, 400, 400, {125, 0, 750, 750}},      // display scale 1.25
        {1280, 720, 1920, 1080, 1000, 1000, {420, 0, 1080, 1080}},  // display scale 1.5
        {600, 800, 900, 1200, 300, 100, {0, 450, 900, 300}},       // 1.5, bars above and below
        {0, 480, 640, 480, 640, 480, {0, 0, 0, 0}},               // no view
        {640, 480, 640, 480, 0, 0, {0, 0, 0, 0}},                 // no content
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LetterboxRect(c.w1, c.h1, c.pw, c.ph, c.w2, c.h2), c.expected)
            << c.w1 << "x" << c.h1 << " for " << c.w2 << "x" << c.h2;
    }
}

TEST(TileGridTest, WorkedExampleOfThreeTiles) {
    TileGrid grid;
    ASSERT_TRUE(grid.Init(1500, 400, 512, 8));
    EXPECT_EQ(grid.GetStep(), 496);
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.rows, 1);
    EXPECT_TRUE(grid.IsTiled());
    const Viewport tiles[3] = {{0, 0, 512, 400}, {496, 0, 512, 400}, {992, 0, 508, 400}};
    const Viewport inner[3] = {{0, 0, 504, 400}, {504, 0, 496, 400}, {1000, 0, 500, 400}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grid.GetTileRect(i), tiles[i]) << i;
        EXPECT_EQ(grid.GetInnerRect(i), inner[i]) << i;
    }
    EXPECT_EQ(grid.GetInnerOffsets(1), (Viewport{8, 0, 496, 400}));
    EXPECT_EQ(grid.GetTileAt(999, 10), 1);
    EXPECT_EQ(grid.GetTileAt(1000, 10), 2);

    TileGrid single;
    ASSERT_TRUE(single.Init(300, 200, 512, 8));
    EXPECT_EQ(single.GetTileCount(), 1);
    EXPECT_FALSE(single.IsTiled());
    EXPECT_EQ(single.GetInnerRect(0), (Viewport{0, 0, 300, 200}));

    TileGrid impossible;
    EXPECT_FALSE(impossible.Init(300, 200, 16, 8)) << "no step between the borders";
    EXPECT_EQ(impossible.GetTileCount(), 0);
}

bool Holds(const Viewport& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

TEST(TileGridTest, InnerRectanglesPartitionTheImageAndGetTileAtFindsTheOwner) {
    struct Case {
        int width, height, tileSize, border;
    };
    const Case cases[] = {{1500, 400, 512, 8}, {1009, 1008, 512, 8}, {257, 33, 64, 4},
                          {64, 64, 64, 8},     {17, 100, 32, 8},     {1000, 1, 256, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " tile " << c.tileSize << " border "
                                        << c.border);
        TileGrid grid;
        ASSERT_TRUE(grid.Init(c.width, c.height, c.tileSize, c.border));
        for (int i = 0; i < grid.GetTileCount(); ++i) {
            const Viewport tile = grid.GetTileRect(i);
            const Viewport inner = grid.GetInnerRect(i);
            EXPECT_LE(tile.width, c.tileSize);
            EXPECT_LE(tile.height, c.tileSize);
            EXPECT_TRUE(Holds(tile, inner.x, inner.y) && Holds(tile, inner.x + inner.width - 1, inner.y + inner.height - 1));
            const Viewport offsets = grid.GetInnerOffsets(i);
            EXPECT_EQ(tile.x + offsets.x, inner.x);
            EXPECT_EQ(tile.y + offsets.y, inner.y);
        }
        // Every pixel is owned by exactly one inner rectangle: the one
        // GetTileAt names.
        for (int y = 0; y < c.height; y += (c.height > 200 ? 7 : 1)) {
            for (int x = 0; x < c.width; x += (c.width > 200 ? 3 : 1)) {
                int owners = 0, owner = -1;
                for (int i = 0; i < grid.GetTileCount(); ++i) {
                    if (Holds(grid.GetInnerRect(i), x, y)) ++owners, owner = i;
                }
                ASSERT_EQ(owners, 1) << x << "," << y;
                ASSERT_EQ(grid.GetTileAt(x, y), owner) << x << "," << y;
            }
        }
    }
}

}  // namespace camera_math_test
}  // namespace zavra::render
