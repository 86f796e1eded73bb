// The renderer's choice of a shape's level of detail: the wanted level when
// it has geometry, else the nearest finer, else the nearest coarser one
// (asking for the wanted one in the background), else the wanted one made
// at once.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GLTestContext.h"
#include "foundation/JobSystem.h"
#include "render/Renderer.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeModel.h"
#include "render/caches/VertexBufferCache.h"

namespace zavra::render::test {
namespace shape_level_choice_test {

// ShapeModel reaches its vertex-buffer cache through one static pointer, so each test lends it
// this fixture's cache and must take it back before the fixture is destroyed.
class ShapeLevelChoiceTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        buffers.SetBackend(backend.get());
        ShapeModel::SetVertexBufferCache(&buffers);
        GetJobSystem().Start();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: jobs stop before the cache is withdrawn, and the buffers are
        // cleared while their back end is still attached.
        GetJobSystem().Stop();
        ShapeModel::SetVertexBufferCache(nullptr);
        buffers.Clear();
        buffers.SetBackend(nullptr);
        GLTest::TearDown();
    }
    VertexBufferCache buffers;
};

TEST_F(ShapeLevelChoiceTest, NearestLevelWithGeometryIsDrawnAndTheWantedOneAskedFor) {
    struct Case {
        const char* what;
        std::vector<int> present;
        int wanted;
        int drawn;
        bool askedInBackground;
    };
    // Higher numbers are finer. With {3, 2} present and 0 wanted, the search goes up through 1 and
    // stops at 2; with {0, 1} and 3 wanted, nothing is finer, so it goes down through 2 to 1.
    const Case cases[] = {
        {"wanted level present", {1, 3}, 1, 1, false},
        {"only a finer level", {3}, 1, 3, true},
        {"finer before coarser", {0, 2}, 1, 2, true},
        {"nearest finer first", {3, 2}, 0, 2, true},
        {"only a coarser level", {0}, 1, 0, true},
        {"nearest coarser first", {0, 1}, 3, 1, true},
        {"no level: made at once", {}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto shape = std::make_shared<Shape2D>();
        shape->BeginFill(FillStyle(Color(1, 0, 0, 1)));
        shape->AddRectangle(0, 0, 10, 10);
        shape->BeginPath();
        ShapeModel model(shape);
        for (int level : c.present) model.GenerateLOD(level);

        const Renderer::ShapeLevel got = Renderer::SelectShapeLOD(model, c.wanted);
        EXPECT_EQ(got.level, c.drawn);
        ASSERT_NE(got.lod, nullptr);
        // Compares addresses: the choice must point at the model's own level, not at a copy.
        EXPECT_EQ(got.lod, &model.GetLOD(c.drawn));
        EXPECT_NE(got.lod->vertexBufferId, 0u) << "the drawn level has geometry";
        EXPECT_FALSE(got.lod->batches.empty());
        // A nonzero jobId marks a pending request. The loop never runs completions itself, so a
        // job the worker has already finished still shows here.
        EXPECT_EQ(model.GetLOD(c.wanted).jobId != 0, c.askedInBackground);
        model.ReleaseLODs();
    }
}

}  // namespace shape_level_choice_test
}  // namespace zavra::render::test
