// Program choice and uniform records of fill materials.

#include "render/shapes/FillMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/ColorTransform.h"
#include "render/backend/ShaderProgramDef.h"

namespace zavra::render {
namespace fill_material_test {

const Color kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1);
// A diagonal matrix reads the same by rows and by columns, so its element order does not matter
// here.
const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const BoundingBox<float> kUnitBox{{0, 0}, {1, 1}};

// Builds a gradient whose points run from (0, 0) to (1, 0). With the default units of 1 the points
// are used as given; units of 0 make them fractions of the mesh's box.
FillStyle Gradient(std::vector<ColorStop> stops, int32_t spread, double radius, int32_t units = 1)
{
    FillStyle f(stops, spread, units, kIdentity3, 0, 0, 1, 0, radius);
    return f;
}

// Makes stops with evenly spaced offsets, so three stops lie at 0, 0.5 and 1. The divisor is held
// at 1 or more, which keeps a single stop from dividing zero by zero.
std::vector<ColorStop> Stops(int count)
{
    std::vector<ColorStop> stops;
    // Red rises and blue falls by 1/32 per stop. Those steps are exact in a float, so no two stops
    // share a colour and the tests can compare with equality.
    for (int i = 0; i < count; ++i)
        stops.push_back({Color(float(i) / 32, 0.5f, 1.0f - float(i) / 32, 1), double(i) / std::max(1, count - 1)});
    return stops;
}

// Runs each fill through SelectFillProgram and hands the chosen program to CreateFillMaterial, so
// the two functions are checked to agree on what a fill needs.
TEST(FillMaterial, ProgramChoice)
{
    struct Case {
        const char* name;
        FillStyle fill;
        int32_t program;
        int32_t layout;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FillStyle nanRadius = Gradient(Stops(2), 0, 0);
    // Written to the field after construction, so the case does not depend on how the constructor
    // treats a radius that is not a number.
    nanRadius.radius = nan;
    // With exactly two stops and spread 0, the radius decides: 0 is linear, 5 is radial. A spread
    // of 1 or 2, or a third stop, moves the fill to the complex program whatever the radius.
    const Case cases[] = {
        {"solid", FillStyle(kRed), ProgramId::TextCanvas, 8},
        {"two stops pad linear", Gradient(Stops(2), 0, 0), ProgramId::LinearGradient, 3},
        {"two stops pad radial", Gradient(Stops(2), 0, 5), ProgramId::RadialGradient, 4},
        {"nan radius counts as radial", nanRadius, ProgramId::RadialGradient, 4},
        {"two stops reflect", Gradient(Stops(2), 1, 0), ProgramId::ComplexGradient, 5},
        {"two stops repeat radial", Gradient(Stops(2), 2, 3), ProgramId::ComplexGradient, 5},
        {"three stops", Gradient(Stops(3), 0, 0), ProgramId::ComplexGradient, 5},
        {"no stops", FillStyle(), ProgramId::ComplexGradient, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t program = SelectFillProgram(c.fill);
        EXPECT_EQ(program, c.program);
        FillMaterialPtr material = CreateFillMaterial(program, c.fill, kUnitBox);
        // Layout 0 marks a row that expects no material. A fill without stops still gets a program
        // id, so callers have to check the pointer and not the id.
        if (c.layout == 0) {
            EXPECT_EQ(material, nullptr);
            continue;
        }
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetLayout(), c.layout);
        // Every record starts with its layout id, then the identity matrix.
        EXPECT_EQ(*static_cast<const int32_t*>(material->GetUniforms()), c.layout);
    }
}

TEST(FillMaterial, ProgramsThatPaintNoFillGiveNoMaterial)
{
    // The solid fill does get a material from TextCanvas in the test above, so a null here comes
    // from the program id alone. The plain numbers -1 and 10 must give null as well.
    for (int32_t program : {ProgramId::Gui, ProgramId::Canvas, ProgramId::Image, ProgramId::TextSampler,
                            ProgramId::ImageCX, ProgramId::FullscreenTexture, -1, 10})
        EXPECT_EQ(CreateFillMaterial(program, FillStyle(kRed), kUnitBox), nullptr) << program;
}

TEST(FillMaterial, SolidRecord)
{
    FillMaterialPtr m = CreateFillMaterial(ProgramId::TextCanvas, FillStyle(Color(0.2f, 0.4f, 0.6f, 0.8f)), kUnitBox);
    const TextCanvasUniforms* u = m->As<TextCanvasUniforms>();
    ASSERT_NE(u, nullptr);
    // The colour is stored as given, not multiplied by its alpha: red stays 0.2 although alpha is
    // 0.8.
    EXPECT_EQ(std::vector<float>(u->color, u->color + 4), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f}));
    // The separate alpha starts at 0 and holds that until SetAlpha is called.
    EXPECT_EQ(u->alpha, 0.0f);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, the ones divisible by 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(u->mvp[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    // Each element holds its own index, so a transposed copy would show: element 7 would then read
    // 13.
    Matrix4f mvp;
    for (int i = 0; i < 16; ++i)
        mvp[size_t(i)] = float(i);
    m->SetMatrix(mvp);
    m->SetAlpha(0.5f);
    EXPECT_EQ(u->mvp[7], 7.0f);
    EXPECT_EQ(u->alpha, 0.5f);
}

TEST(FillMaterial, TwoStopRecords)
{
    FillStyle linear = Gradient({{kRed, 0.25}, {kBlue, 0.75}}, 0, 0);
    // Four different values, so that swapped coordinates or swapped points cannot pass.
    linear.SetGradientPoints(1, 2, 3, 4);
    FillMaterialPtr m = CreateFillMaterial(ProgramId::LinearGradient, linear, kUnitBox);
    const auto* u = m->As<LinearGradientUniforms>();
    ASSERT_NE(u, nullptr);
    // Both stop colours sit in one array, four floats each: red fills 0 to 3 and blue 4 to 7.
    EXPECT_EQ(std::vector<float>(u->colors, u->colors + 8), (std::vector<float>{1, 0, 0, 1, 0, 0, 1, 1}));
    EXPECT_EQ(u->steps[0], 0.25f);
    EXPECT_EQ(u->steps[1], 0.75f);
    EXPECT_EQ((std::vector<float>{u->p0[0], u->p0[1], u->p1[0], u->p1[1]}), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(u->alpha, 0.0f);

    FillStyle radial = Gradient({{kGreen, 0}, {kRed, 1}}, 0, 7.5);
    FillMaterialPtr r = CreateFillMaterial(ProgramId::RadialGradient, radial, kUnitBox);
    ASSERT_NE(r->As<RadialGradientUniforms>(), nullptr);
    EXPECT_EQ(r->As<RadialGradientUniforms>()->radius, 7.5f);
}

TEST(FillMaterial, ComplexRecords)
{
    struct Case {
        const char* name;
        int stops;
        int32_t spread;
        double radius;
        int linear, count, repeat, reflect;
    };
    // A radius of 0 sets linear to 1 and a radius of 5 clears it. Spread 1 sets only the reflect
    // flag, spread 2 only the repeat flag, and spread 0 neither.
    const Case cases[] = {
        {"two stops reflect", 2, 1, 0, 1, 2, 0, 1},
        {"three stops radial", 3, 0, 5, 0, 3, 0, 0},
        {"repeat", 4, 2, 0, 1, 4, 1, 0},
        {"twenty stops keep the first fifteen", 20, 0, 0, 1, 15, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ColorStop> stops = Stops(c.stops);
        FillMaterialPtr m = CreateFillMaterial(ProgramId::ComplexGradient, Gradient(stops, c.spread, c.radius), kUnitBox);
        const auto* u = m->As<ComplexGradientUniforms>();
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->linear, c.linear);
        EXPECT_EQ(u->count, c.count);
        EXPECT_EQ(u->spreadRepeat, c.repeat);
        EXPECT_EQ(u->spreadReflect, c.reflect);
        EXPECT_EQ(u->radius, float(c.radius));
        // With three stops the count is 3, so entry 5 is compared with stop 2. With twenty stops
        // the count is 15 and no index goes past stop 14.
        for (int i = 0; i < kMaxGradientStops; ++i) {
            // Entries past the copied stops repeat the last copied one.
            const ColorStop& s = stops[size_t(std::min(i, c.count - 1))];
            EXPECT_EQ(u->colors[4 * i], s.color.r) << i;
            EXPECT_EQ(u->colors[4 * i + 2], s.color.b) << i;
            EXPECT_EQ(u->steps[i], float(s.offset)) << i;
        }
    }
}

TEST(FillMaterial, GradientPointsInBoxUnitsArePlacedInTheMesh)
{
    struct Case {
        const char* name;
        int32_t units;
        double points[4];
        float matrix[9];
        BoundingBox<float> box;
        float expected[4];
    };
    // In the diagonal row the box is 8 wide and 8 high from (-4, 0), so (0.5, 0.25) lands on (0,
    // 2). In the matrix row (1, 1) first becomes the corner (30, 60), then 2 * 30 + 1 = 61 and 60
    // - 3 = 57.
    const Case cases[] = {
        {"relative vertical", 0, {0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {{10, 20}, {30, 60}}, {10, 20, 10, 60}},
        {"relative diagonal", 0, {0.5, 0.25, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {{-4, 0}, {4, 8}}, {0, 2, 4, 8}},
        // Placed in the box, then through the stored inverse: x' = 2x + 1, y' = y - 3.
        {"relative through matrix", 0, {0, 0, 1, 1}, {2, 0, 0, 0, 1, 0, 1, -3, 1}, {{10, 20}, {30, 60}},
         {21, 17, 61, 57}},
        {"absolute keeps its points", 1, {5, 6, 7, 8}, {2, 0, 0, 0, 1, 0, 1, -3, 1}, {{10, 20}, {30, 60}},
         {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillStyle fill = Gradient(Stops(2), 0, 0, c.units);
        fill.SetGradientPoints(c.points[0], c.points[1], c.points[2], c.points[3]);
        // Written straight into the inverse, past the inversion done by the constructor, so the
        // numbers in the table are the ones applied.
        std::copy(c.matrix, c.matrix + 9, fill.inverseMatrix);
        FillMaterialPtr m = CreateFillMaterial(SelectFillProgram(fill), fill, c.box);
        const auto* u = m->As<LinearGradientUniforms>();
        ASSERT_NE(u, nullptr);
        EXPECT_EQ((std::vector<float>{u->p0[0], u->p0[1], u->p1[0], u->p1[1]}),
                  std::vector<float>(c.expected, c.expected + 4));
        // The record carries the inverse unchanged in both unit modes, also when the points have
        // already been put through it.
        EXPECT_EQ(std::vector<float>(u->gradInvMatrix, u->gradInvMatrix + 9), std::vector<float>(c.matrix, c.matrix + 9));
    }
}

// Each channel is multiplied, then offset, then clamped to 0..1. For the first stop red is 0.5 * 2
// = 1, green 0.2 - 0.5 = -0.3 becomes 0, and blue 0.9 + 0.5 = 1.4 becomes 1. Offsets are left
// alone.
TEST(FillMaterial, ColorTransformOfStopsIsClamped)
{
    FillStyle fill = Gradient({{Color(0.5f, 0.2f, 0.9f, 1.0f), 0}, {Color(0.0f, 1.0f, 0.1f, 0.5f), 1}}, 0, 0);
    const ColorTransform t(Color(2, 1, 1, 0.5f), Color(0, -0.5f, 0.5f, 0));
    ApplyColorTransformToStops(fill, t);
    EXPECT_EQ(fill.stops[0].color, Color(1.0f, 0.0f, 1.0f, 0.5f));
    EXPECT_EQ(fill.stops[1].color, Color(0.0f, 0.5f, 0.6f, 0.25f));
    EXPECT_EQ(fill.stops[1].offset, 1.0);
}

}  // namespace fill_material_test
}  // namespace zavra::render
