// The entity-kind table as render alone sees it: its own kinds have rows, the
// kinds of the layers above have none until registered, and the scene and the
// renderer go through the rows.

#include "render/scene/EntityKinds.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "render/Renderer.h"
#include "render/scene/Entity.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "tests/foundation/MessageCapture.h"

namespace zavra::render {
namespace entity_kinds_test {

// A kind of this test only, far above the product's kinds.
constexpr int32_t kTestKind = 1 << 20;

class TestEntity final : public Entity {
public:
    explicit TestEntity(SceneLocal* scene, int32_t kind = kTestKind) : Entity(kind, scene) {}
    BoundingBox<float> GetLocalBounds() override { return {{-1.0f, -1.0f}, {1.0f, 1.0f}}; }
    void Invalidate() override {}
};

// What the rows of the test kind were asked to do, in order.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

EntityKindRow TestRow() {
    EntityKindRow row;
    row.create = [](SceneLocal& scene) -> std::unique_ptr<Entity> { return std::make_unique<TestEntity>(&scene); };
    row.update = [](Renderer&, Entity&, const ViewDef&) { Calls().push_back("update"); };
    row.draw = [](Renderer&, Entity&, const ViewDef&) { Calls().push_back("draw"); };
    row.enabled = &Renderer::enableSWFEntities;
    return row;
}

TEST(EntityKinds, RenderHasRowsForItsOwnKindsOnly) {
    for (int32_t kind : {EntityKind::Canvas, EntityKind::Image}) {
        const EntityKindRow* row = FindEntityKind(kind);
        ASSERT_NE(row, nullptr) << kind;
        EXPECT_NE(row->create, nullptr);
        EXPECT_NE(row->draw, nullptr);
        EXPECT_NE(row->readyFor, nullptr);
    }
    // This program links no entities layer: nothing registered text or SWF.
    zavra::test::MessageCapture log;
    SceneLocal scene;
    EXPECT_EQ(scene.CreateTextEntity(), nullptr);
    EXPECT_EQ(scene.CreateSWFEntity(), nullptr);
    EXPECT_EQ(scene.CreateXVGEntity(), nullptr);
    EXPECT_EQ(scene.GetEntityCount(), 0u);
    EXPECT_TRUE(log.Contains("SceneLocal::CreateEntity: no entity kind 4 is registered", kLogError));
    EXPECT_TRUE(log.Contains("SceneLocal::CreateEntity: no entity kind 16 is registered", kLogError));
    ASSERT_NE(scene.CreateCanvasEntity(), nullptr);
    EXPECT_EQ(scene.GetEntityCount(), 1u);
}

TEST(EntityKinds, SceneAndRendererGoThroughTheRow) {
    RegisterEntityKind(kTestKind, TestRow());
    SceneLocal scene;
    Entity* entity = scene.CreateEntity(kTestKind);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetKind(), kTestKind);
    EXPECT_EQ(scene.GetEntityCount(), 1u);

    Renderer renderer;
    ViewDef view;
    Calls().clear();
    renderer.DrawEntity(*entity, view, false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"update", "draw"}));
    // The row's switch holds the kind back, except for forced draws.
    renderer.enableSWFEntities = false;
    Calls().clear();
    renderer.DrawEntity(*entity, view, false);
    EXPECT_TRUE(Calls().empty());
    renderer.DrawEntity(*entity, view, true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"update", "draw"}));
}

TEST(EntityKinds, ARowThatMakesAnotherKindIsRefused) {
    EntityKindRow row = TestRow();
    row.create = [](SceneLocal& scene) -> std::unique_ptr<Entity> {
        return std::make_unique<TestEntity>(&scene, kTestKind << 1);
    };
    RegisterEntityKind(kTestKind, row);
    zavra::test::MessageCapture log;
    SceneLocal scene;
    EXPECT_EQ(scene.CreateEntity(kTestKind), nullptr);
    EXPECT_EQ(scene.GetEntityCount(), 0u);
    EXPECT_TRUE(
        log.Contains("SceneLocal::CreateEntity: the row of kind 1048576 made an entity of kind 2097152", kLogError));
    RegisterEntityKind(kTestKind, TestRow());
}

}  // namespace entity_kinds_test
}  // namespace zavra::render
