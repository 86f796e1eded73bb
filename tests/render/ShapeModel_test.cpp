// Levels of detail of shape models over the real vertex-buffer cache and
// back end (headless context) and the process-wide job system.

#include "render/shapes/ShapeModel.h"

#include "GLTestContext.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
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

    // The level the batch handed out equals the level made at once from the
    // same shape: the same draw batches over the same vertices and indices.
    void ExpectSameLevel(const ShapeModel::LOD& got, const ShapeModel::LOD& want)
    {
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
    // As many threads as the process may run on at most (taskset, a
    // container's CPU set), several where it may run on several.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    ASSERT_EQ(sched_getaffinity(0, sizeof(usable), &usable), 0);
    EXPECT_LE(ShapeModel::BaseLODBatch::ThreadCount(size_t{1} << 24), CPU_COUNT(&usable));
    if (CPU_COUNT(&usable) > 1) {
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
        ExpectSameLevel(batched[i]->GetLOD(0), single[i]->GetLOD(0));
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

// One look of a filled and stroked figure; each case below differs from
// the first in one value the tessellator reads.
struct FigureLook {
    const char* name;
    Color color{0.2f, 0.4f, 0.6f, 1.0f};
    bool gradient = false;
    float gradientShear = 0.0f; // in the gradient's matrix only
    double origin = 0.0;
    double corner = 40.0;
    bool curve = true;
    int32_t tag = kWindingEvenOdd;
    double strokeWidth = 2.0;
    int32_t cap = 0;
    int32_t join = 0;
    double miterLimit = 3.0;
};

std::shared_ptr<Shape2D> MakeFigure(const FigureLook& look)
{
    auto shape = std::make_shared<Shape2D>();
    if (look.gradient) {
        const float matrix[9] = {1, 0, 0, look.gradientShear, 1, 0, 0, 0, 1};
        shape->BeginFill(FillStyle::FromStopsWithMatrix(matrix, {{look.color, 0.0}, {Color(1, 1, 0, 1), 1.0}}, 0, 1,
                                                        20, 10, 25, 20, 10));
    } else {
        shape->BeginFill(FillStyle(look.color));
    }
    shape->SetSubPathTag(look.tag);
    shape->MoveTo(look.origin, 0);
    shape->LineTo(look.corner, 0);
    if (look.curve)
        shape->QuadTo(look.corner + 10, 10, look.corner, 20);
    else
        shape->LineTo(look.corner, 20);
    shape->LineTo(0, 20);
    shape->ClosePath();
    StrokeStyle stroke(Color(0, 0, 0, 1), look.strokeWidth);
    stroke.cap = look.cap;
    stroke.join = look.join;
    stroke.miterLimit = look.miterLimit;
    shape->BeginStroke(stroke);
    shape->MoveTo(0, 30);
    shape->LineTo(20, 45);
    shape->LineTo(40, 30);
    shape->BeginPath();
    return shape;
}

// Shapes alike bit for bit share one tessellation and one buffer in a
// batch, whether they are one shape object or separate ones built alike;
// shapes that differ in any one value the tessellator reads do not. The
// oracle for every model is its own shape's level made at once.
TEST_F(ShapeModelTest, ABatchTessellatesShapesAlikeOnceAndNoOthers)
{
    const FigureLook looks[] = {
        {"first"},
        {.name = "colour", .color = Color(0.2f, 0.4f, 0.6f, 0.5f)},
        {.name = "gradient", .gradient = true},
        {.name = "gradient matrix", .gradient = true, .gradientShear = 0.25f},
        {.name = "negative zero", .origin = -0.0},
        {.name = "one step further", .corner = std::nextafter(40.0, 41.0)},
        {.name = "line for curve", .curve = false},
        {.name = "winding", .tag = kWindingNonZero},
        {.name = "stroke width", .strokeWidth = 3.0},
        {.name = "cap", .cap = 1},
        {.name = "join", .join = 2},
        {.name = "miter limit", .miterLimit = 4.0},
    };
    constexpr size_t kLooks = std::size(looks);
    // Per look: two shapes built alike and a third model over the second's
    // shape, noted in three rounds over every look.
    std::vector<std::unique_ptr<ShapeModel>> models(3 * kLooks);
    for (size_t l = 0; l < kLooks; ++l) {
        models[l] = std::make_unique<ShapeModel>(MakeFigure(looks[l]));
        models[kLooks + l] = std::make_unique<ShapeModel>(MakeFigure(looks[l]));
        models[2 * kLooks + l] = std::make_unique<ShapeModel>(models[kLooks + l]->GetShape());
    }
    const size_t buffersBefore = cache->lru.GetCount();
    {
        ShapeModel::BaseLODBatch batch;
        for (const auto& model : models)
            model->RequestBaseLOD();
    }
    EXPECT_EQ(cache->lru.GetCount() - buffersBefore, kLooks) << "one buffer per look";
    for (size_t l = 0; l < kLooks; ++l) {
        SCOPED_TRACE(looks[l].name);
        const uint64_t id = models[l]->GetLOD(0).vertexBufferId;
        EXPECT_EQ(models[kLooks + l]->GetLOD(0).vertexBufferId, id);
        EXPECT_EQ(models[2 * kLooks + l]->GetLOD(0).vertexBufferId, id);
        for (size_t other = 0; other < l; ++other)
            EXPECT_NE(models[other]->GetLOD(0).vertexBufferId, id) << looks[other].name;
        for (size_t round = 0; round < 3; ++round) {
            const ShapeModel& model = *models[round * kLooks + l];
            ShapeModel alone(MakeFigure(looks[l]));
            alone.GenerateLOD(0);
            ASSERT_TRUE(alone.HasLOD(0));
            ExpectSameLevel(model.GetLOD(0), alone.GetLOD(0));
        }
    }
}

// Many shapes, each shared by several models, the models noted in an order
// that keeps coming back to shapes seen long before: every geometry still
// gets exactly one buffer, and every model its own geometry's level.
TEST_F(ShapeModelTest, ABatchSharesLevelsAcrossManyShapesNotedOutOfOrder)
{
    constexpr int kGeometries = 40;
    constexpr int kCopies = 5; // shapes built alike per geometry
    constexpr int kModelsPerShape = 3;
    const auto geometry = [](int g) {
        return Square(0, 0, 10.0 + g, 5.0 + g % 7, Color(float(g % 5) / 5.0f, 0.5f, 0.25f, 1));
    };
    std::vector<std::shared_ptr<Shape2D>> shapes;
    for (int copy = 0; copy < kCopies; ++copy)
        for (int g = 0; g < kGeometries; ++g)
            shapes.push_back(geometry(g));
    std::vector<std::unique_ptr<ShapeModel>> models;
    std::vector<int> geometryOf;
    for (int round = 0; round < kModelsPerShape; ++round) {
        // Each round walks the shapes with another stride.
        const size_t stride = size_t(round) * 2 + 1;
        for (size_t k = 0; k < shapes.size(); ++k) {
            const size_t s = (k * stride) % shapes.size();
            models.push_back(std::make_unique<ShapeModel>(shapes[s]));
            geometryOf.push_back(int(s % kGeometries));
        }
    }
    const size_t buffersBefore = cache->lru.GetCount();
    {
        ShapeModel::BaseLODBatch batch;
        for (const auto& model : models)
            model->RequestBaseLOD();
    }
    EXPECT_EQ(cache->lru.GetCount() - buffersBefore, size_t(kGeometries)) << "one buffer per geometry";
    std::vector<uint64_t> bufferOf(kGeometries, 0);
    for (size_t m = 0; m < models.size(); ++m) {
        const uint64_t id = models[m]->GetLOD(0).vertexBufferId;
        ASSERT_NE(id, 0u);
        uint64_t& first = bufferOf[size_t(geometryOf[m])];
        if (first == 0)
            first = id;
        EXPECT_EQ(id, first) << "model " << m;
    }
    for (int g = 0; g < kGeometries; ++g) {
        SCOPED_TRACE(g);
        ShapeModel alone(geometry(g));
        alone.GenerateLOD(0);
        ASSERT_TRUE(alone.HasLOD(0));
        for (size_t m = 0; m < models.size(); ++m)
            if (geometryOf[m] == g)
                ExpectSameLevel(models[m]->GetLOD(0), alone.GetLOD(0));
    }
}

// A model that has level 0 keeps it through a batch and lends it to no
// model alike: its level may have been made from an earlier form of its
// shape. That holds for a level made before the batch and for one made
// (by a draw that could not wait) after the batch noted the model.
TEST_F(ShapeModelTest, ALevelMadeBeforeTheBatchIsNotLent)
{
    for (const bool madeAfterNoting : {false, true}) {
        SCOPED_TRACE(madeAfterNoting ? "made after the batch noted it" : "made before the batch");
        const FigureLook look{"first"};
        auto changed = MakeFigure(look);
        ShapeModel early(changed);
        ShapeModel later(MakeFigure(look));
        later.GetShape()->AddRectangle(50, 0, 60, 10);
        uint64_t earlyId = 0;
        {
            std::optional<ShapeModel::BaseLODBatch> batch;
            if (madeAfterNoting) {
                batch.emplace();
                later.RequestBaseLOD();
                early.RequestBaseLOD();
                ASSERT_FALSE(early.HasLOD(0)) << "noted, not made";
            }
            early.GenerateLOD(0);
            earlyId = early.GetLOD(0).vertexBufferId;
            changed->AddRectangle(50, 0, 60, 10); // the shape changes; its model keeps the old level
            if (!madeAfterNoting) {
                batch.emplace();
                later.RequestBaseLOD();
                early.RequestBaseLOD();
            }
        }
        EXPECT_EQ(early.GetLOD(0).vertexBufferId, earlyId);
        ASSERT_TRUE(later.HasLOD(0));
        EXPECT_NE(later.GetLOD(0).vertexBufferId, earlyId);
        ShapeModel alone(later.GetShape());
        alone.GenerateLOD(0);
        ExpectSameLevel(later.GetLOD(0), alone.GetLOD(0));
    }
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
    // Blocks the allocator keeps in its per-thread caches count as in use
    // (the batch's helper threads live on, each with its cache), and the job
    // system's queues and the cache's own tables keep the size of their
    // fullest moment (more, smaller levels fit early on than after the
    // draws): a little room for them.
    const int64_t allocatorRoom =
        int64_t{kBudget / 8} + int64_t{32 << 10} * ShapeModel::BaseLODBatch::ThreadCount(models.size());
    const auto check = [&](const char* step) {
        cache->ReleaseEvicted();
        const uint64_t used = cache->lru.GetUsed();
        EXPECT_LE(used, kBudget) << step;
        const int64_t held = HeapInUse() - baseline;
        const int64_t counted = int64_t(used + SharedFill::GetTableBytes() - table) + allocatorRoom;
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
