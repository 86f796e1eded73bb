// Levels of detail of shape models over the real vertex-buffer cache and
// back end (headless context) and the process-wide job system.

#include "render/shapes/ShapeModel.h"

#include "GLTestContext.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "foundation/JobSystem.h"
#include "render/Renderer.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/caches/VertexBufferCache.h"
#include "render/backend/VertexBufferObject.h"

namespace zavra::render::test {
namespace shape_model_test {

class ShapeModelTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        cache = std::make_unique<VertexBufferCache>();
        cache->SetBackend(backend.get());
        ShapeModel::SetVertexBufferCache(cache.get());
        GetJobSystem().Start();
    }
    void TearDown() override
    {
        GetJobSystem().Stop();
        ShapeModel::SetVertexBufferCache(nullptr);
        cache->Clear();
        cache->ReleaseEvicted();
        cache.reset();
        GLTest::TearDown();
    }

    // Runs completions until the job's has run (1) or the job is known to be
    // done without one (0: cancelled or discarded).
    static int32_t Finish(uint32_t jobId)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const int32_t ran = GetJobSystem().ProcessCompleted(1000.0);
            if (ran > 0)
                return ran;
            if (GetJobSystem().IsDone(int32_t(jobId)))
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }

    static std::shared_ptr<Shape2D> Square(double x0, double y0, double x1, double y1, const Color& color)
    {
        auto shape = std::make_shared<Shape2D>();
        shape->BeginFill(FillStyle(color));
        shape->AddRectangle(x0, y0, x1, y1);
        shape->BeginPath();
        return shape;
    }

    // Draws every batch of the level with the flat position-only program.
    void DrawLevel(const ShapeModel& model, int level)
    {
        const ShapeModel::LOD& lod = model.GetLOD(level);
        VertexBufferObject* buffer = cache->Find(lod.vertexBufferId);
        ASSERT_NE(buffer, nullptr);
        ShaderObject* shader = Program(ProgramId::TextCanvas);
        backend->SetRenderState(Blended());
        shader->Bind();
        for (const TessellatorBatch& batch : lod.batches) {
            TextCanvasUniforms u;
            const Matrix4f m = PixelSpace();
            std::copy(m.begin(), m.end(), u.mvp);
            const Color& c = batch.fill->stops[0].color;
            const float color[4] = {c.r, c.g, c.b, c.a};
            std::copy(color, color + 4, u.color);
            shader->SetUniforms(&u);
            buffer->Draw(int32_t(batch.firstVertex * 8), int32_t(batch.firstIndex), int32_t(batch.indexCount),
                         batch.primitive == TessellatorBatch::kLines ? Primitive::Lines : Primitive::Triangles);
        }
        backend->DestroyShader(shader);
    }

    std::unique_ptr<VertexBufferCache> cache;
};

TEST(ShapeModelLOD, LevelForScale)
{
    struct Case {
        double scale;
        int level;
    };
    // The table holds float32 values widened to double: a scale equal to an
    // entry in single precision gives the next level, while the double 0.1
    // lies just below 0.1f.
    const Case cases[] = {{0.05, 0}, {double(0.1f), 1}, {0.1, 0}, {0.99, 1}, {1.0, 2}, {15.9, 2}, {16, 3},
                          {1000, 3}, {-1, 0}, {std::numeric_limits<double>::quiet_NaN(), 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ShapeModel::LODForScale(c.scale), c.level) << c.scale;
}

TEST_F(ShapeModelTest, LevelArrivesFromTheWorkerAndDraws)
{
    ShapeModel model(Square(8, 8, 40, 24, Color(1, 0, 0, 1)));
    EXPECT_FALSE(model.HasAnyLOD());
    const int level = ShapeModel::LODForScale(4.0);
    model.GenerateLODAsync(level);
    const uint32_t job = model.GetLOD(level).jobId;
    ASSERT_NE(job, 0u);
    model.GenerateLODAsync(level);
    EXPECT_EQ(model.GetLOD(level).jobId, job) << "one job per level";
    EXPECT_EQ(Finish(job), 1);
    EXPECT_EQ(model.GetLOD(level).jobId, 0u);
    ASSERT_TRUE(model.HasLOD(level));
    EXPECT_FALSE(model.HasLOD(0));
    ASSERT_EQ(model.GetLOD(level).batches.size(), 1u);
    EXPECT_EQ(model.GetLOD(level).batches[0].bounds, Rectangle(8, 8, 32, 16));

    DrawLevel(model, level);
    const auto pixels = ReadTarget();
    EXPECT_EQ(PixelAt(pixels, 8, 8), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 39, 23), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 20, 16), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 7, 16), RGBA{});
    EXPECT_EQ(PixelAt(pixels, 40, 16), RGBA{});
    EXPECT_EQ(PixelAt(pixels, 20, 24), RGBA{});
}

TEST_F(ShapeModelTest, SynchronousLevelWinsOverALateJobResult)
{
    ShapeModel model(Square(0, 0, 10, 10, Color(0, 1, 0, 1)));
    model.GenerateLODAsync(2);
    const uint32_t job = model.GetLOD(2).jobId;
    model.GenerateLOD(2);
    const uint64_t id = model.GetLOD(2).vertexBufferId;
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(model.HasLOD(2));
    EXPECT_EQ(Finish(job), 1);
    EXPECT_EQ(model.GetLOD(2).vertexBufferId, id) << "the late result is dropped";
    EXPECT_EQ(model.GetLOD(2).jobId, 0u);
    EXPECT_EQ(model.GetLOD(2).batches.size(), 1u);
}

TEST_F(ShapeModelTest, DroppedModelsNeverReceiveTheirResults)
{
    // Queue jobs without letting the worker run them, drop or release the
    // models, then let everything run: no completion may run.
    GetJobSystem().Stop();
    std::vector<uint32_t> jobs;
    {
        ShapeModel dropped(Square(0, 0, 10, 10, Color(0, 0, 1, 1)));
        dropped.GenerateLODAsync(1);
        jobs.push_back(dropped.GetLOD(1).jobId);
    }
    ShapeModel released(Square(0, 0, 10, 10, Color(0, 0, 1, 1)));
    released.GenerateLODAsync(3);
    jobs.push_back(released.GetLOD(3).jobId);
    released.ReleaseLODs();
    EXPECT_EQ(released.GetLOD(3).jobId, 0u);
    // A moved model starts without pending jobs; its source cancels its own.
    ShapeModel source(Square(0, 0, 10, 10, Color(0, 0, 1, 1)));
    source.GenerateLODAsync(2);
    jobs.push_back(source.GetLOD(2).jobId);
    ShapeModel moved(std::move(source));
    EXPECT_EQ(moved.GetLOD(2).jobId, 0u);

    GetJobSystem().Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (uint32_t job : jobs)
        EXPECT_EQ(Finish(job), 0);
    EXPECT_FALSE(released.HasAnyLOD());
    EXPECT_FALSE(moved.HasAnyLOD());
    released.GenerateLODAsync(3);
    EXPECT_NE(released.GetLOD(3).jobId, 0u) << "a released level can be requested again";
    EXPECT_EQ(Finish(released.GetLOD(3).jobId), 1);
    EXPECT_TRUE(released.HasLOD(3));
}

TEST_F(ShapeModelTest, EvictedLevelsEmptyThemselves)
{
    ShapeModel model(Square(0, 0, 10, 10, Color(0, 1, 0, 1)));
    model.GenerateLOD(1);
    model.GenerateLOD(2);
    ASSERT_TRUE(model.HasLOD(1));
    const uint64_t first = model.GetLOD(1).vertexBufferId, second = model.GetLOD(2).vertexBufferId;
    EXPECT_GT(second, first) << "ids are never reused";
    cache->Evict(); // the oldest: level 1
    EXPECT_FALSE(model.HasLOD(1));
    EXPECT_EQ(model.GetLOD(1).vertexBufferId, 0u);
    EXPECT_TRUE(model.GetLOD(1).batches.empty());
    EXPECT_TRUE(model.HasLOD(2));
    EXPECT_TRUE(model.HasAnyLOD());
}

TEST_F(ShapeModelTest, EmptyShapeBecomesReadyWithoutBatches)
{
    ShapeModel model;
    model.GenerateLOD(0);
    EXPECT_TRUE(model.HasLOD(0));
    EXPECT_TRUE(model.GetLOD(0).batches.empty());
    model.GenerateLOD(-1); // logged, nothing happens
    EXPECT_FALSE(model.HasLOD(4));
}

TEST_F(ShapeModelTest, LaterDrawingDoesNotReachAPendingJob)
{
    auto shape = Square(0, 0, 10, 10, Color(0, 1, 0, 1));
    ShapeModel model(shape);
    model.GenerateLODAsync(2);
    const uint32_t job = model.GetLOD(2).jobId;
    shape->BeginPath();
    shape->AddRectangle(100, 100, 200, 200); // after submission: not in the job's copy
    EXPECT_EQ(Finish(job), 1);
    ASSERT_TRUE(model.HasLOD(2));
    EXPECT_EQ(model.GetLOD(2).batches[0].bounds, Rectangle(0, 0, 10, 10));
}

TEST_F(ShapeModelTest, ABatchMakesEveryBaseLevelOnAllCoresAsIfMadeAtOnce)
{
    // Enough models for several threads; one shape shared by many models,
    // curves and a gradient among them. The oracle is level 0 made at once,
    // model by model.
    auto shared = Square(0, 0, 20, 10, Color(0, 0, 1, 1));
    std::vector<std::shared_ptr<Shape2D>> shapes;
    for (int i = 0; i < 600; ++i) {
        if (i % 3 == 0) {
            shapes.push_back(shared);
            continue;
        }
        auto shape = std::make_shared<Shape2D>();
        shape->BeginFill(i % 7 == 0 ? FillStyle::TwoColor(Color(1, 0, 0, 1), Color(0, 1, 0, 1))
                                    : FillStyle(Color(0.5f, 0.25f, float(i % 10) / 10.0f, 1)));
        shape->MoveTo(0, 0);
        shape->QuadTo(10.0 + i % 13, 0, 10.0 + i % 13, 12.0 + i % 5);
        shape->LineTo(0, 8);
        shape->ClosePath();
        shape->BeginPath();
        shapes.push_back(shape);
    }
    std::vector<std::unique_ptr<ShapeModel>> batched, single;
    for (const auto& shape : shapes) {
        batched.push_back(std::make_unique<ShapeModel>(shape));
        single.push_back(std::make_unique<ShapeModel>(shape));
        single.back()->GenerateLOD(0);
    }
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(ShapeModel::BaseLODBatch::ThreadCount(batched.size()), 1);
    }
    {
        ShapeModel::BaseLODBatch outer;
        {
            ShapeModel::BaseLODBatch inner;
            for (size_t i = 0; i < batched.size(); i += 2)
                batched[i]->RequestBaseLOD();
            EXPECT_FALSE(batched[0]->HasLOD(0)) << "noted, not made";
        }
        EXPECT_TRUE(batched[0]->HasLOD(0)) << "the inner batch made its levels when it ended";
        for (size_t i = 1; i < batched.size(); i += 2)
            batched[i]->RequestBaseLOD();
        EXPECT_FALSE(batched[1]->HasLOD(0));
        outer.Finish();
    }
    for (size_t i = 0; i < batched.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(batched[i]->HasLOD(0));
        const ShapeModel::LOD& got = batched[i]->GetLOD(0);
        const ShapeModel::LOD& want = single[i]->GetLOD(0);
        ASSERT_EQ(got.batches.size(), want.batches.size());
        for (size_t b = 0; b < got.batches.size(); ++b) {
            EXPECT_EQ(got.batches[b].indexCount, want.batches[b].indexCount);
            EXPECT_EQ(got.batches[b].fill, want.batches[b].fill);
        }
        const MeshData* gotMesh = cache->Find(got.vertexBufferId)->GetKeptMesh();
        const MeshData* wantMesh = cache->Find(want.vertexBufferId)->GetKeptMesh();
        // A gradient level is drawn on its own and keeps no mesh.
        ASSERT_EQ(gotMesh == nullptr, wantMesh == nullptr);
        if (gotMesh != nullptr) {
            EXPECT_EQ(gotMesh->vertexBytes, wantMesh->vertexBytes);
            EXPECT_EQ(gotMesh->indexBytes, wantMesh->indexBytes);
        }
    }
    // Without a batch the request is met at once; a model with level 0 is
    // left alone.
    const uint64_t before = batched[0]->GetLOD(0).vertexBufferId;
    batched[0]->RequestBaseLOD();
    EXPECT_EQ(batched[0]->GetLOD(0).vertexBufferId, before);
    ShapeModel alone(shared);
    alone.RequestBaseLOD();
    EXPECT_TRUE(alone.HasLOD(0));
}

// Heap bytes in use over every arena, from the allocator's own count.
int64_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

// A scene far larger than a small budget, added in a batch and then drawn
// at random levels: the cache's count never exceeds the budget, and the
// heap never holds more for the levels than the count says (evicted
// levels leave nothing behind, their batches included). The models that
// fitted are the last ones noted; every other model is made its level 0
// the moment a draw asks for it.
TEST_F(ShapeModelTest, ASmallBudgetBoundsWhatLevelsHoldOnTheHeap)
{
    constexpr uint64_t kBudget = 1 << 20;
    ShapeModel::SetVertexBufferCache(nullptr);
    cache->Clear();
    cache = std::make_unique<VertexBufferCache>(kBudget);
    cache->SetBackend(backend.get());
    ShapeModel::SetVertexBufferCache(cache.get());

    std::vector<std::unique_ptr<ShapeModel>> models;
    for (int i = 0; i < 6000; ++i) {
        auto shape = std::make_shared<Shape2D>();
        shape->BeginFill(i % 20 == 0 ? FillStyle::TwoColor(Color(1, 0, 0, 1), Color(0, 1, 0, 1))
                                     : FillStyle(Color(float(i % 40) / 40.0f, 0.5f, 0.25f, 1)));
        if (i % 2 == 0) {
            shape->AddRectangle(i, 0, i + 10, 10);
        } else {
            shape->MoveTo(i, 0);
            shape->CubicTo(i + 30, 0, i + 30, 20, i, 20);
            shape->ClosePath();
        }
        shape->BeginPath();
        models.push_back(std::make_unique<ShapeModel>(shape));
    }
    const uint64_t table = SharedFill::GetTableBytes();
    const int64_t baseline = HeapInUse();
    // Blocks the allocator keeps in its per-thread caches count as in use,
    // and the job system's queues and the cache's own tables keep the size
    // of their fullest moment (more, smaller levels fit early on than after
    // the draws): a little room for them.
    constexpr int64_t kAllocatorRoom = kBudget / 8;
    const auto check = [&](const char* step) {
        cache->ReleaseEvicted();
        const uint64_t used = cache->lru.GetUsed();
        EXPECT_LE(used, kBudget) << step;
        const int64_t held = HeapInUse() - baseline;
        const int64_t counted = int64_t(used + SharedFill::GetTableBytes() - table) + kAllocatorRoom;
        EXPECT_LE(held, counted) << step << ": the heap holds more than the cache counts";
    };
    {
        ShapeModel::BaseLODBatch batch;
        for (const auto& model : models)
            model->RequestBaseLOD();
    }
    check("after the batch");
    size_t firstWithLevel = models.size();
    while (firstWithLevel > 0 && models[firstWithLevel - 1]->HasLOD(0))
        --firstWithLevel;
    EXPECT_GT(firstWithLevel, 0u) << "the scene is larger than the budget";
    EXPECT_LT(firstWithLevel, models.size() - 100) << "the last noted models fitted";
    for (size_t i = 0; i < firstWithLevel; ++i)
        ASSERT_FALSE(models[i]->HasLOD(0)) << i << ": levels fit from the last model noted back";

    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        for (int draw = 0; draw < 500; ++draw) {
            ShapeModel& model = *models[random() % models.size()];
            const int wanted = int(random() % ShapeModel::kLODCount);
            const Renderer::ShapeLevel chosen = Renderer::SelectShapeLOD(model, wanted);
            ASSERT_TRUE(model.HasLOD(chosen.level)) << "a drawn shape has a level";
        }
        // The wanted levels a draw only asked for arrive.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((GetJobSystem().GetPendingCount() != 0 || GetJobSystem().GetCompletedCount() != 0) &&
               std::chrono::steady_clock::now() < deadline) {
            GetJobSystem().ProcessCompleted(1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        check("after a round of draws");
    }
    int madeAtOnce = 0;
    for (size_t i = 0; i < firstWithLevel; i += 7) {
        if (models[i]->HasAnyLOD())
            continue; // drawn above
        ASSERT_EQ(Renderer::SelectShapeLOD(*models[i], 0).level, 0);
        EXPECT_TRUE(models[i]->HasLOD(0)) << "a model left without level 0 gets it when drawn";
        ++madeAtOnce;
    }
    EXPECT_GT(madeAtOnce, 0);
    check("at the end");
}

}  // namespace shape_model_test
} // namespace zavra::render::test
