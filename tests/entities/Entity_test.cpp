// Render entities: defaults, transforms and world bounds, depth keys, and the
// content of canvas and text entities. Transforms are checked against glm.

#include "render/scene/Entity.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "foundation/Transform2D.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/Shape2D.h"
#include "render/scene/TextEntity.h"
#include "render/scene/XVGEntity.h"
#include "entities/SWFEntityLocal.h"

namespace zavra::render {
namespace entity_test {

// Compares entry by entry. The two libraries index in opposite orders, At(row, column) against
// glm's g[column][row], and swapping one side would compare with the transpose, which moves the
// translation. The tolerance is absolute, so a caller with large translations has to pass a wider
// one.
void ExpectNear(const Matrix4& m, const glm::dmat4& g, double eps = 1e-12)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(m.At(r, c), g[c][r], eps) << "row " << r << " column " << c;
}

TEST(Entity, NewEntitiesOfEveryKindStartTheSame)
{
    SceneLocal scene;
    const std::vector<std::pair<Entity*, int32_t>> entities = {
        {scene.CreateCanvasEntity(), EntityKind::Canvas},
        {scene.CreateTextEntity(), EntityKind::Text},
        {scene.CreateSWFEntity(), EntityKind::SWF},
        {scene.CreateXVGEntity(), EntityKind::XVG},
    };
    // The braced list above is evaluated left to right, so the entities are created in list order
    // and position i is also the scene index expected.
    for (size_t i = 0; i < entities.size(); ++i) {
        const Entity& e = *entities[i].first;
        SCOPED_TRACE(e.GetKind());
        EXPECT_EQ(e.GetKind(), entities[i].second);
        EXPECT_EQ(e.GetSceneIndex(), int64_t(i));
        EXPECT_EQ(e.GetWorldBounds(), (BoundingBox<double>{{-1, -1}, {1, 1}}));
        // The starting radius is not the half diagonal of the starting box, which would be about
        // 1.414. The half diagonal is expected in the transform test, once a size and a transform
        // are set.
        EXPECT_EQ(e.GetBoundingRadius(), 1.0);
        EXPECT_EQ(e.GetAlpha(), 1.0f);
        EXPECT_FALSE(e.IsHidden());
        EXPECT_EQ(e.GetColorTransform(), nullptr);
        EXPECT_EQ(e.GetRenderOptions(), EntityRenderOptions());
        EXPECT_EQ(e.GetTransform(), Matrix4::Identity());
    }
}

TEST(Entity, PositionScaleRotationMatchesGlm)
{
    struct Case {
        double x, y, sx, sy, angle, z;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0, 0}, {10, -20, 2, 3, 0.5, 0}, {-3.5, 7.25, 0.5, 0.5, -2.0, 5}, {1e6, 1e-3, 1e-4, 80, 3.1, -2},
    };
    SceneLocal scene;
    SWFEntity* e = scene.CreateSWFEntity();
    // The size is centred on the entity's origin, so 4 by 2 gives the corners (-2, -1) to (2, 1)
    // used below.
    e->SetSize(4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // SetPositionScaleRotation takes only x and y, so z is set first and has to survive that
        // call. One entity serves all cases, so each case must also fully replace the scale and
        // rotation of the one before.
        e->SetPosition(0, 0, c.z);
        e->SetPositionScaleRotation({c.x, c.y}, {c.sx, c.sy}, c.angle);
        glm::dmat4 g = glm::translate(glm::dmat4(1.0), glm::dvec3(c.x, c.y, double(float(c.z))));
        g = glm::rotate(g, c.angle, glm::dvec3(0, 0, 1));
        g = glm::scale(g, glm::dvec3(c.sx, c.sy, 1));
        // The tolerance grows with x: at 1e6 it is 1e-3, which leaves room for positions held in
        // single precision.
        ExpectNear(e->GetTransform(), g, 1e-9 * std::max(1.0, std::abs(c.x)));

        // World bounds: the box of the four transformed corners, in floats.
        BoundingBox<double> expected;
        // Starting from an empty box makes the result depend on the four corners alone.
        expected.Invalidate();
        for (const glm::dvec2 p : {glm::dvec2(-2, -1), glm::dvec2(2, -1), glm::dvec2(2, 1), glm::dvec2(-2, 1)}) {
            const glm::dvec4 w = g * glm::dvec4(p, 0, 1);
            expected.ExpandToInclude({w.x, w.y});
        }
        const BoundingBox<double> b = e->GetWorldBounds();
        // Floats near 1e6 are 0.0625 apart, so a fixed small tolerance would fail there; this one
        // comes to about 1 in that case and stays at 1e-6 near the origin.
        const double tol = 1e-6 * std::max(1.0, std::abs(c.x) + std::abs(c.y));
        EXPECT_NEAR(b.min.x, expected.min.x, tol);
        EXPECT_NEAR(b.min.y, expected.min.y, tol);
        EXPECT_NEAR(b.max.x, expected.max.x, tol);
        EXPECT_NEAR(b.max.y, expected.max.y, tol);
        // Taken from the box the entity returned, not from the expected one, so the box's rounding
        // cancels out and the radius can be held to a much tighter tolerance.
        const glm::dvec2 half = glm::dvec2(b.max.x - b.min.x, b.max.y - b.min.y) / 2.0;
        EXPECT_NEAR(e->GetBoundingRadius(), glm::length(half), 1e-9 * std::max(1.0, glm::length(half)));
    }
}

TEST(Entity, PositionIsRoundedToSinglePrecisionAndTransform2DKeepsZ)
{
    SceneLocal scene;
    Entity* e = scene.CreateSWFEntity();
    e->SetPosition(0.1, 0.2, 0.3);
    EXPECT_EQ(e->GetPosition().x, double(0.1f));
    EXPECT_EQ(e->GetPosition().y, double(0.2f));
    EXPECT_EQ(e->GetPosition().z, double(0.3f));
    // Shows that the rounding really happens: 0.1f widened to double is about 0.1000000015.
    EXPECT_NE(e->GetPosition().x, 0.1);

    e->SetPosition(1, 2, 5);
    // A 2D transform carries no z, so the 5 set just before must remain. Elements 0 and 5 are the
    // x and y diagonal, both equal to the scale of 2 because the angle is 0.
    e->SetTransform2D(Transform2D(7, 8, 2, 0));
    EXPECT_EQ(e->GetPosition().x, 7.0);
    EXPECT_EQ(e->GetPosition().z, 5.0);
    EXPECT_EQ(e->GetTransform()[0], 2.0);
    EXPECT_EQ(e->GetTransform()[5], 2.0);
}

TEST(Entity, DepthKeys)
{
    SceneLocal scene;
    Entity* parent = scene.CreateSWFEntity();
    Entity* child = scene.CreateSWFEntity();
    struct Case {
        uint64_t parentDepth;
        uint32_t offset;
        uint64_t childDepth;
        uint32_t childSubDepth;
    };
    // A depth holds the layer in its high 32 bits and the sub-depth in its low 32. The offset is
    // added to the whole number: (1 << 32) + 3 = 4294967299, which is layer 1 and sub-depth 3. An
    // offset of 0 gives the child its parent's depth.
    const Case cases[] = {
        {uint64_t(1) << 32, 3, 4294967299ull, 3},
        {(uint64_t(2) << 32) | 0xFFFFFFFFu, 1, uint64_t(3) << 32, 0},  // the low half carries into the layer
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        parent->SetDepth(c.parentDepth);
        child->SetDepthAbove(*parent, c.offset);
        EXPECT_EQ(child->GetDepth(), c.childDepth);
        EXPECT_EQ(child->GetSubDepth(), c.childSubDepth);
    }
    // The last case left the parent at depth 0, so the low half is zero here and layer 1 gives
    // exactly 1 << 32. The largest layer checks that the shift is done in 64 unsigned bits.
    parent->SetLayer(1);
    EXPECT_EQ(parent->GetDepth(), 4294967296ull);
    parent->SetLayer(0xFFFFFFFFu);
    EXPECT_EQ(parent->GetDepth(), 0xFFFFFFFF00000000ull);
}

TEST(Entity, ColorTransformIsAnOwnedCopy)
{
    SceneLocal scene;
    Entity* e = scene.CreateSWFEntity();
    ColorTransform t(Color(0.5f, 1, 1, 1), Color(0, 0.25f, 0, 0));
    e->SetColorTransform(t);
    // Changing the caller's object after the call tells a copy from a kept reference: the entity
    // must still report 0.5.
    t.mul.r = 2;
    ASSERT_NE(e->GetColorTransform(), nullptr);
    EXPECT_EQ(e->GetColorTransform()->mul.r, 0.5f);
    EXPECT_EQ(e->GetColorTransform()->add.g, 0.25f);
}

// Every call makes a new shape. The canvas test compares shapes by pointer, so two with equal
// coordinates would still count as different.
std::shared_ptr<Shape2D> Rect(double x0, double y0, double x1, double y1)
{
    auto shape = std::make_shared<Shape2D>();
    shape->BeginFill(FillStyle(Color(1, 0, 0, 1)));
    shape->AddRectangle(x0, y0, x1, y1);
    shape->BeginPath();
    return shape;
}

TEST(CanvasEntity, ShapeListAndLocalBounds)
{
    SceneLocal scene;
    auto* canvas = static_cast<CanvasEntityLocal*>(scene.CreateCanvasEntity());
    const BoundingBox<float> empty = canvas->GetLocalBounds();
    // An empty box is inverted, min above max, so that the first point included sets both ends.
    EXPECT_EQ(empty.min.x, FLT_MAX);
    EXPECT_EQ(empty.max.y, -FLT_MAX);
    // Without content the entity stands as a point at its position, so that
    // it cannot stretch the culling tree over the whole world.
    canvas->SetPosition(5, 6, 0);
    EXPECT_EQ(canvas->GetWorldBounds(), (BoundingBox<double>{{5, 6}, {5, 6}}));
    EXPECT_EQ(canvas->GetBoundingRadius(), 0.0);

    const auto a = Rect(0, 0, 10, 10);
    const auto b = Rect(-5, 2, 3, 30);
    canvas->AddShape(a);
    canvas->AddShape(b);
    canvas->AddShape(a);
    // A null shape is ignored while a repeated one is kept: a, b, a and the created shape make the
    // four expected below.
    canvas->AddShape(nullptr);
    std::shared_ptr<Shape2D> drawn = canvas->CreateShape();
    drawn->BeginFill(FillStyle(Color(0, 1, 0, 1)));
    drawn->AddRectangle(20, -4, 21, 0);
    drawn->BeginPath();
    ASSERT_EQ(canvas->GetShapes().size(), 4u);
    EXPECT_EQ(canvas->GetShapes()[0]->GetShape(), a);
    EXPECT_EQ(canvas->GetShapes()[3]->GetShape(), drawn);
    // The union of all shapes: b gives the left edge -5 and the bottom 30, drawn gives the top -4
    // and the right edge 21.
    EXPECT_EQ(canvas->GetLocalBounds(), (BoundingBox<float>{{-5, -4}, {21, 30}}));
    // The created shape got its rectangle through its own pointer after joining the list, so the
    // canvas is told before its world box is read. That box is the local one moved by (5, 6): -5 +
    // 5 = 0 and 30 + 6 = 36.
    canvas->Invalidate();
    EXPECT_EQ(canvas->GetWorldBounds(), (BoundingBox<double>{{0, 2}, {26, 36}}));

    struct Case {
        std::shared_ptr<Shape2D> remove;
        std::vector<std::shared_ptr<Shape2D>> left;
    };
    // The cases build on each other: each removes from the list the previous one left, so their
    // order matters.
    const Case cases[] = {
        {Rect(0, 0, 1, 1), {a, b, a, drawn}},  // not in the list
        {a, {b, a, drawn}},                    // only the first of two goes
        {drawn, {b, a}},
        {a, {b}},
    };
    for (const Case& c : cases) {
        canvas->RemoveShape(c.remove);
        std::vector<std::shared_ptr<Shape2D>> left;
        for (const auto& model : canvas->GetShapes())
            left.push_back(model->GetShape());
        EXPECT_EQ(left, c.left);
    }
}

TEST(TextEntity, BoundsOfTextAndMargin)
{
    SceneLocal scene;
    TextEntity* text = scene.CreateTextEntity();
    TextEntity::Layout layout;
    layout.width = 100;
    layout.height = 20;
    text->SetTextLayout(layout);
    EXPECT_EQ(text->GetLocalBounds(), (BoundingBox<float>{{-50, -10}, {50, 10}}));
    text->SetBackground(Color(1, 1, 1, 1), {4, 2});
    // The margin is added on both sides of each axis: 50 + 4 = 54 and 10 + 2 = 12.
    EXPECT_EQ(text->GetLocalBounds(), (BoundingBox<float>{{-54, -12}, {54, 12}}));
    text->SetPosition(100, 0, 0);
    EXPECT_EQ(text->GetWorldBounds(), (BoundingBox<double>{{46, -12}, {154, 12}}));
    // The margin set through SetBackground is part of the layout, so handing the entity its own
    // layout back must not lose it.
    text->SetTextLayout(text->GetLayout());
    EXPECT_EQ(text->GetLayout().margin.x, 4.0f);
}

}  // namespace entity_test
}  // namespace zavra::render
