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
#include "tests/viewer/scene/TestEntity.h"

namespace zavra::viewer {
namespace entity_view_test {

using test::TestEntity;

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
    const Rectangle world = view.GetWorldBounds();  // turned a quarter
    EXPECT_NEAR(world.x, -20, 1e-6);
    EXPECT_NEAR(world.y, -10, 1e-6);
    EXPECT_NEAR(world.width, 40, 1e-6);
    EXPECT_TRUE(view.HitTest({30, 20}));
    EXPECT_FALSE(view.HitTest({30.01, 20}));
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
    EXPECT_EQ(canvas->GetDepth() >> 32, 1007u);
    EXPECT_EQ(canvas->GetAlpha(), 0.25f);
    EXPECT_TRUE(canvas->IsHidden());
    EXPECT_EQ(canvas->GetTransform()[12], 5.0);
    EXPECT_EQ(canvas->GetTransform()[0], 2.0);

    // A layer placed by its depth keeps its key.
    render::Entity* layer = renderScene.CreateCanvasEntity();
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
    entity.Place(Transform2D(40, 0, 1, 0));
    entity.alpha = 0.5f;
    view.Update();
    EXPECT_EQ(canvas->GetTransform()[12], 40.0);
    EXPECT_EQ(canvas->GetAlpha(), 0.5f);
    EXPECT_FALSE(entity.GetTransformed()->transformChanged);
    // Without the flag a moved transform is not copied.
    entity.GetTransformed()->localToWorld.x = 90;
    view.Update();
    EXPECT_EQ(canvas->GetTransform()[12], 40.0);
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
    EXPECT_DOUBLE_EQ(right.x, 97.0);  // local +x now points left
    EXPECT_DOUBLE_EQ(m[12], 100.0);   // the position stays
    EXPECT_DOUBLE_EQ(m.Transform({0, 1, 0, 1}).y, 53.0);
}

}  // namespace entity_view_test
}  // namespace zavra::viewer
