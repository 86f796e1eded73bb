// The entity view base: it announces itself to its scene entity, reports the
// render entity's bounds as the entity's own, and keeps the render entity's
// placement, layer, alpha and visibility in step.
#include "viewer/views/EntityView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/scene/CanvasEntity.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/Shape2D.h"
#include "tests/foundation/LogCapture.h"
#include "tests/viewer/scene/TestEntity.h"
#include "viewer/scene/ZObject.h"
#include "zdom2/types/CalculatedStyleBlock.h"

namespace zavra::viewer {
namespace entity_view_test {

using test::TestEntity;

// The corners are joined in order and the path closed, with a fill and no stroke begun, so the
// shape's bounds are exactly the corners given, with no stroke width around them.
std::shared_ptr<render::Shape2D> Box(double x0, double y0, double x1, double y1) {
    std::shared_ptr<render::Shape2D> shape = render::Shape2D::Create();
    shape->BeginFill(render::FillStyle(Color{1, 0, 0, 1}));
    shape->MoveTo(x0, y0);
    shape->LineTo(x1, y0);
    shape->LineTo(x1, y1);
    shape->LineTo(x0, y1);
    shape->ClosePath();
    return shape;
}

// The same calls are asked before and after a shape is attached: first the entity's own 100 by 50
// box centred on its origin answers, then the shape's.
TEST(EntityView, BoundsComeFromTheRenderEntityOnceOneIsAttached) {
    render::SceneLocal renderScene;
    TestEntity entity(SceneEntity::kViewerObject, 100, 50);
    entity.Place(Transform2D(0, 0, 1, std::numbers::pi / 2));
    EntityView view(entity);
    EXPECT_EQ(entity.view, &view);
    EXPECT_EQ(entity.GetLocalBounds(), Rectangle(-50, -25, 100, 50));
    view.AttachShape(Box(-10, -20, 30, 20), renderScene);
    ASSERT_NE(view.GetRenderEntity(), nullptr);
    EXPECT_EQ(view.GetRenderEntity()->GetKind(), render::EntityKind::Canvas);
    EXPECT_EQ(entity.GetLocalBounds(), Rectangle(-10, -20, 40, 40));
    // A quarter turn takes (x, y) to (-y, x): the box's x from -10 to 30 becomes y, and its y from
    // -20 to 20 becomes x, so the corner lands on (-20, -10).
    const Rectangle world = view.GetWorldBounds();  // turned a quarter
    EXPECT_NEAR(world.x, -20, 1e-6);
    EXPECT_NEAR(world.y, -10, 1e-6);
    EXPECT_NEAR(world.width, 40, 1e-6);
    // Hit points are in the entity's local coordinates and the edge counts as inside. The corner
    // (30, 20) hits, though as a world point it would lie right of the turned box, which ends at x
    // = 20.
    EXPECT_TRUE(view.HitTest({30, 20}));
    EXPECT_FALSE(view.HitTest({30.01, 20}));
}

TEST(EntityView, ARenderEntityWithoutContentLeavesTheEntitysOwnBounds) {
    render::SceneLocal renderScene;
    TestEntity entity(SceneEntity::kViewerObject, 100, 50);
    EntityView view(entity);
    view.SetRenderEntity(renderScene.CreateCanvasEntity());  // no shape at all
    EXPECT_EQ(view.GetLocalBounds(), Rectangle(-50, -25, 100, 50));
    EXPECT_TRUE(view.HitTest({-50, 25}));
    // An attached entity with nothing in it must not count as endless: a point far outside the
    // entity's own box still misses.
    EXPECT_FALSE(view.HitTest({1e30, 1e30}));
}

TEST(EntityView, AttachingCopiesPlacementLayerAlphaAndVisibility) {
    render::SceneLocal renderScene;
    TestEntity entity(SceneEntity::kViewerObject, 10, 10);
    entity.drawOrder = 1007;
    entity.alpha = 0.25f;
    entity.SetVisible(false);
    entity.Place(Transform2D(5, 6, 2, 0));
    EntityView view(entity);
    render::Entity* canvas = renderScene.CreateCanvasEntity();
    view.SetRenderEntity(canvas);
    // The draw order sits in the upper 32 bits of the 64-bit depth key, so it is compared after
    // shifting the lower half away.
    EXPECT_EQ(canvas->GetDepth() >> 32, 1007u);
    EXPECT_EQ(canvas->GetAlpha(), 0.25f);
    EXPECT_TRUE(canvas->IsHidden());
    // Element 12 of the matrix is the x translation; element 0 is the scale, readable directly
    // because the placement has no rotation.
    EXPECT_EQ(canvas->GetTransform()[12], 5.0);
    EXPECT_EQ(canvas->GetTransform()[0], 2.0);
    // The placement is copied: nothing is left for the next update to copy.
    EXPECT_FALSE(entity.GetTransformed()->transformChanged);

    // A layer placed by its depth keeps its key.
    render::Entity* layer = renderScene.CreateCanvasEntity();
    // The options and the depth are set before the layer is attached, as attaching is the step
    // that could overwrite them: a draw order of 3 copied as above would put 3 in the key's upper
    // half instead of leaving 42.
    render::EntityRenderOptions projected;
    projected.projected = true;
    layer->SetRenderOptions(projected);
    layer->SetDepth(42);
    TestEntity background(SceneEntity::kBackgroundLayer, 10, 10);
    background.drawOrder = 3;
    EntityView layerView(background);
    layerView.SetRenderEntity(layer);
    EXPECT_EQ(layer->GetDepth(), 42u);
}

TEST(EntityView, UpdateCopiesChangedTransformOnceAndChangedAlpha) {
    render::SceneLocal renderScene;
    TestEntity entity(SceneEntity::kViewerObject, 10, 10);
    EntityView view(entity);
    view.Update();  // nothing attached: nothing to do
    view.SetRenderEntity(renderScene.CreateCanvasEntity());
    render::Entity* canvas = view.GetRenderEntity();
    // Both changes come after attaching, so only the update can carry them over to the canvas.
    entity.Place(Transform2D(40, 0, 1, 0));
    entity.alpha = 0.5f;
    view.Update();
    EXPECT_EQ(canvas->GetTransform()[12], 40.0);
    EXPECT_EQ(canvas->GetAlpha(), 0.5f);
    EXPECT_FALSE(entity.GetTransformed()->transformChanged);
    // Without the flag a moved transform is not copied.
    entity.GetTransformed()->localToWorld.x = 90;
    // The previous update cleared the flag and a direct write to the transform does not raise it,
    // so the canvas stays at 40. Code that moves an entity this way must set transformChanged
    // itself.
    view.Update();
    EXPECT_EQ(canvas->GetTransform()[12], 40.0);
    // NaN reaches the render entity unclamped. It equals nothing, itself included, so the check
    // needs isnan rather than a comparison.
    entity.alpha = NAN;
    view.Update();
    EXPECT_TRUE(std::isnan(canvas->GetAlpha()));
}

TEST(EntityView, FlippedEntitiesAreMirroredAboutTheirOwnVerticalAxis) {
    render::SceneLocal renderScene;
    TestEntity entity(SceneEntity::kViewerObject, 10, 10);
    entity.Place(Transform2D(100, 50, 3, 0));
    entity.SetFlipped(true);
    EntityView view(entity);
    view.SetRenderEntity(renderScene.CreateCanvasEntity());
    const render::Matrix4& m = view.GetRenderEntity()->GetTransform();
    const render::Vector4d right = m.Transform({1, 0, 0, 1});
    // Unflipped, (1, 0) would land at 100 + 3 * 1 = 103; mirrored it lands at 100 - 3 = 97. The y
    // axis keeps its direction, so (0, 1) still lands at 50 + 3 = 53.
    EXPECT_DOUBLE_EQ(right.x, 97.0);  // local +x now points left
    EXPECT_DOUBLE_EQ(m[12], 100.0);   // the position stays
    EXPECT_DOUBLE_EQ(m.Transform({0, 1, 0, 1}).y, 53.0);
}

// A render entity outside any scene that counts the alpha writes it gets.
class CountingEntity : public render::Entity {
public:
    CountingEntity() : render::Entity(render::EntityKind::Canvas, nullptr) {}
    // Counts and then forwards, so the stored alpha stays real and the view can compare against
    // it.
    void SetAlpha(float alpha) override {
        ++alphaWrites;
        render::Entity::SetAlpha(alpha);
    }
    BoundingBox<float> GetLocalBounds() override { return {{-1, -1}, {1, 1}}; }
    // There is no scene to tell about changes, so this does nothing.
    void Invalidate() override {}
    int alphaWrites = 0;
};

TEST(EntityView, AnUnchangedAlphaIsNotWrittenAgain) {
    TestEntity entity(SceneEntity::kViewerObject, 10, 10);
    EntityView view(entity);
    CountingEntity counting;
    view.SetRenderEntity(&counting);
    EXPECT_EQ(counting.alphaWrites, 0) << "both start at 1";
    entity.alpha = 0.5f;
    view.Update();
    // The further updates find the alpha already at 0.5 and must add no write.
    view.Update();
    view.Update();
    EXPECT_EQ(counting.alphaWrites, 1);
    EXPECT_EQ(counting.GetAlpha(), 0.5f);
    // Going back to the starting value is a change like any other: what counts is the alpha last
    // written, not the default of 1.
    entity.alpha = 1.0f;
    view.Update();
    EXPECT_EQ(counting.alphaWrites, 2);
    EXPECT_EQ(counting.GetAlpha(), 1.0f);
}

TEST(EntityView, SceneObjectsAreOfferedTyped) {
    TestEntity entity(SceneEntity::kLogo, 10, 10);
    EntityView view(entity);
    EXPECT_EQ(view.GetSceneObject(), nullptr) << "the logo is no scene object";
    // Asking by type does not depend on the untyped getter, which has just returned null for the
    // same entity.
    EXPECT_EQ(view.GetSceneObject<TestEntity>(), &entity);
}

// The three alphas differ from one another and from those inside the colours, so a result shows
// which one was used. They are exact in binary, so they survive the step from double to float and
// can be compared for equality.
HasFill FillOf(FillKind kind) {
    HasFill fill{zdom2::CalculatedStyleBlock()};
    fill.fillType = kind;
    fill.alpha = 0.5;
    fill.gradStartAlpha = 0.75;
    fill.gradEndAlpha = 0.125;
    fill.color = Color(0.1f, 0.2f, 0.3f, 1.0f);
    fill.gradStartColor = Color(0.4f, 0.5f, 0.6f, 0.9f);
    fill.gradEndColor = Color(0.7f, 0.8f, 0.9f, 0.2f);
    return fill;
}

TEST(CreateFillStyle, LinearAndSolidFillsKeepTheirColoursWithTheirOwnAlphas) {
    const render::FillStyle linear = CreateFillStyle(FillOf(FillKind::LinearGradient));
    ASSERT_EQ(linear.stops.size(), 2u);
    EXPECT_EQ(linear.stops[0].offset, 0.0);
    // The gradient's start alpha of 0.75 replaces the colour's own 0.9 rather than multiplying it;
    // the end stop likewise takes 0.125 instead of 0.2.
    EXPECT_EQ(linear.stops[0].color, Color(0.4f, 0.5f, 0.6f, 0.75f));
    EXPECT_EQ(linear.stops[1].offset, 1.0);
    EXPECT_EQ(linear.stops[1].color, Color(0.7f, 0.8f, 0.9f, 0.125f));
    // Downwards across the shape's own bounds.
    EXPECT_EQ(linear.units, 0);
    EXPECT_EQ(linear.radius, 0.0);
    // With units 0 the points are fractions of the bounds: from the top edge at 0 to the bottom
    // edge at 1, with x held still.
    EXPECT_EQ((std::vector<double>{linear.x0, linear.y0, linear.x1, linear.y1}), (std::vector<double>{0, 0, 0, 1}));

    const render::FillStyle solid = CreateFillStyle(FillOf(FillKind::Solid));
    ASSERT_EQ(solid.stops.size(), 1u);
    EXPECT_EQ(solid.stops[0].color, Color(0.1f, 0.2f, 0.3f, 0.5f));
}

TEST(CreateFillStyle, RadialAndUnknownFillsPaintOpaqueBlackWithOneWarningEach) {
    const render::FillStyle black = render::FillStyle::Solid(Color(0, 0, 0, 1));
    // 7 and -1 stand for values that name no fill kind, above and below the known ones.
    for (FillKind kind : {FillKind::RadialGradient, static_cast<FillKind>(7), static_cast<FillKind>(-1)}) {
        SCOPED_TRACE(static_cast<int>(kind));
        zavra::test::LogCapture log;
        EXPECT_EQ(CreateFillStyle(FillOf(kind)), black);
        // The second call shows that the warning comes with each call, not once per kind. The
        // capture is made anew in each round, so exactly two lines are expected.
        EXPECT_EQ(CreateFillStyle(FillOf(kind)), black);
        EXPECT_EQ(zavra::test::LogCapture::Lines(),
                  std::vector<std::string>(2, "WARN|zavra_log:core|CreateFillStyle: unsupported fill style"));
    }
    zavra::test::LogCapture quiet;
    CreateFillStyle(FillOf(FillKind::Solid));
    CreateFillStyle(FillOf(FillKind::LinearGradient));
    EXPECT_TRUE(zavra::test::LogCapture::Lines().empty());
}

TEST(CreateStrokeStyle, BorderColourAtItsAlphaRoundEndsAndNoStrokeForNegativeThickness) {
    struct Case {
        double thickness;
        double width;
    };
    // Zero stays zero and still counts as drawn; anything below it collapses to -1, the width that
    // means no stroke. NaN is neither below zero nor at least zero, so it needs its own row: it
    // must end as no stroke, not pass through as a width.
    const Case cases[] = {{3, 3}, {0, 0}, {0.25, 0.25}, {-0.5, -1}, {-7, -1}, {NAN, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        HasBorder border{zdom2::CalculatedStyleBlock()};
        border.borderThickness = c.thickness;
        border.borderAlpha = 0.25;
        border.borderColor = Color(0.2f, 0.4f, 0.6f, 1.0f);
        const render::StrokeStyle stroke = CreateStrokeStyle(border);
        EXPECT_EQ(stroke.width, c.width);
        // The border's alpha of 0.25 replaces the colour's 1, and the paint is set even when the
        // width says nothing is drawn.
        EXPECT_EQ(stroke.fill, render::FillStyle::Solid(Color(0.2f, 0.4f, 0.6f, 0.25f)));
        EXPECT_EQ(stroke.miterLimit, 3.0);
        EXPECT_EQ(stroke.cap, 0);
        EXPECT_EQ(stroke.join, 0);
        EXPECT_EQ(stroke.IsDrawn(), c.width != -1);
    }
}

}  // namespace entity_view_test
}  // namespace zavra::viewer
