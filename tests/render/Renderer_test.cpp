// The renderer's lifecycle, its frame brackets with end-of-frame tasks and
// budgeted job completions, and its statistics, on the headless context.

#include "render/Renderer.h"

#include "tests/render/GLTestContext.h"

#include "foundation/JobSystem.h"
#include "foundation/MemoryStream.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/VertexBufferObject.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zavra::render::test {
namespace renderer_test {

using zavra::test::MessageCapture;

// A job that does nothing on the worker; its completion does the work.
struct NoWorkJob {
    using Input = int;
    using Result = int;
    static Result Execute(int32_t, Input input) { return input; }
    static int32_t GetInputSize(const Input&) { return 4; }
    static bool WriteInput(MemoryStream&, const Input&) { return false; }
    static Result ReadResult(const void*, int32_t) { return 0; }
};

class RendererTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        GetJobSystem().Start();
    }
    void TearDown() override {
        if (Renderer::Get() != nullptr) {
            Renderer::Get()->Unload();
            render::Shutdown();
        }
        GetJobSystem().Stop();
        GLTest::TearDown();
    }

    Renderer& StartRenderer() {
        render::Init();
        Renderer* renderer = Renderer::Get();
        renderer->Init();
        return *renderer;
    }

    // Submits jobs whose completions each take `completionMs` and waits until
    // the worker has finished all of them.
    void SubmitFinishedJobs(int count, double completionMs, std::vector<int>& completed) {
        IJobSystem& jobs = GetJobSystem();
        for (int i = 0; i < count; ++i) {
            jobs.Submit(1,
                        MakeJobHolder<NoWorkJob>(i,
                                                 [&completed, completionMs](int32_t, int value) {
                                                     std::this_thread::sleep_for(
                                                         std::chrono::duration<double, std::milli>(completionMs));
                                                     completed.push_back(value);
                                                 }),
                        -1);
        }
        for (int spins = 0; jobs.GetCompletedCount() < count && spins < 5000; ++spins) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(jobs.GetCompletedCount(), count);
    }
};

TEST_F(RendererTest, SingletonCreationAndDeletionAreLogged) {
    MessageCapture log;
    EXPECT_EQ(GetRendererInterface(), nullptr);
    EXPECT_EQ(render::GetStats(), nullptr);
    render::Shutdown();
    render::Init();
    RendererInterface* first = GetRendererInterface();
    render::Init();
    EXPECT_EQ(GetRendererInterface(), first);
    ASSERT_NE(render::GetFontManager(), nullptr);
    render::Shutdown();
    EXPECT_EQ(GetRendererInterface(), nullptr);
    EXPECT_EQ(Renderer::GetBackend(), nullptr);
    EXPECT_EQ(Renderer::GetTextureCache(), nullptr);

    std::vector<std::string> lines;
    for (const auto& m : log.messages()) {
        lines.push_back(std::string(LogLevelName(m.level)) + " " + m.tag + " " + m.text);
    }
    const std::vector<std::string> expected = {
        "WARN zavra_log:core Renderer was not initialize",
        "INFO zavra_log:core Renderer initializing...",
        "WARN zavra_log:core Renderer was already initialize",
        "INFO zavra_log:core Renderer shutdown",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(RendererTest, InitLoadsTheProgramsAndTheUnitQuadAndUnloadDropsThem) {
    MessageCapture log;
    Renderer& renderer = StartRenderer();
    ASSERT_TRUE(renderer.IsInitialized());
    ASSERT_NE(Renderer::GetBackend(), nullptr);
    // This build has no live-movie player: no start is tried, nothing is
    // logged as an error, and one INFO line says so (checked at the end).
    EXPECT_FALSE(log.ContainsText("Initializing scaleform"));
    EXPECT_FALSE(log.ContainsText("Failed to initialize scaleform"));
    for (const auto& message : log.messages()) EXPECT_NE(message.level, kLogError) << message.text;

    ShaderCache& shaders = *Renderer::GetShaderCache();
    EXPECT_FALSE(shaders.Holds(ProgramId::Gui));
    for (int32_t id = ProgramId::Canvas; id < ProgramId::Count; ++id) {
        ShaderObject* program = shaders.Find(static_cast<uint64_t>(id));
        ASSERT_NE(program, nullptr) << id;
        EXPECT_TRUE(program->IsValid()) << id;
    }
    VertexBufferObject* quad = Renderer::GetVertexBufferCache()->fixed.Find(kUnitQuadId);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetVertexBytes(), 4 * 8);  // four position-only corners
    EXPECT_EQ(quad->GetIndexBytes(), 6 * 2);

    // A second Init changes nothing.
    RenderBackend* backend = Renderer::GetBackend();
    renderer.Init();
    EXPECT_EQ(Renderer::GetBackend(), backend);

    renderer.BeginFrame(kTargetSize, kTargetSize);
    renderer.EndFrame();
    const FrameStats* stats = renderer.GetStats();
    renderer.Unload();
    EXPECT_FALSE(renderer.IsInitialized());
    EXPECT_EQ(Renderer::GetBackend(), nullptr);
    EXPECT_FALSE(shaders.Holds(ProgramId::Canvas));
    EXPECT_EQ(Renderer::GetVertexBufferCache()->fixed.Find(kUnitQuadId), nullptr);
    EXPECT_EQ(renderer.GetStats(), stats);
    EXPECT_EQ(stats->frames, 1);

    // Unloading twice only logs.
    const size_t before = log.messages().size();
    renderer.Unload();
    ASSERT_EQ(log.messages().size(), before + 1);
    EXPECT_EQ(log.messages().back().text, "Renderer unloading...");

    // And it comes back.
    renderer.Init();
    EXPECT_NE(shaders.Find(ProgramId::Image), nullptr);
    const auto& messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) {
                                return m.level == kLogInfo && m.text == "No live-movie player is built in; SWF "
                                                                        "movies are drawn as converted shapes";
                            }),
              1);
}

TEST_F(RendererTest, InitDrawsWithTheFirstFramesProgramsAndLeavesTheTargetCleared) {
    // The background's two usual fills and the three gathered-fill programs
    // draw once each; texts and pictures draw with the programs a first
    // frame takes for them: while textured draws are gathered, the gathered
    // glyphs' and pictures' programs, each on its kind of texture; drawn
    // separately, the picture program on the placeholder and the glyph
    // program on a luminance page. Warming both kinds would build two
    // pipelines a first frame never uses. Nothing is left on the target.
    // Drawn separately first; the gathered renderer (as the program runs
    // it) then draws the first frame below.
    for (const bool gathered : {false, true}) {
        SCOPED_TRACE(gathered ? "gathered" : "drawn separately");
        ClearTarget(0.0f, 0.0f, 1.0f, 1.0f);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        render::Init();
        Renderer& renderer = *Renderer::Get();
        renderer.streamSolidFills = gathered;
        renderer.Init();
        EXPECT_EQ(Renderer::GetBackend()->GetCounters().drawElements, 7);
        const std::vector<RGBA> pixels = ReadTarget();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), RGBA{0, 0, 255, 255}), kTargetSize * kTargetSize);
        if (!gathered) {
            renderer.Unload();
            render::Shutdown();
        }
    }
    Renderer& renderer = *Renderer::Get();

    // The first frame draws from a state that matches what the renderer
    // believes it set.
    renderer.BeginFrame(kTargetSize, kTargetSize);
    renderer.DrawFill(FillStyle::Solid(Color(1, 0, 0, 1)), 0, 0, kTargetSize, kTargetSize / 2.0f);
    renderer.EndFrame();
    const std::vector<RGBA> frame = ReadTarget();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), RGBA{255, 0, 0, 255}), kTargetSize * kTargetSize / 2);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), RGBA{0, 0, 255, 255}), kTargetSize * kTargetSize / 2);
}

TEST_F(RendererTest, FramesCountIntervalsAndRunEndOfFrameTasksInOrder) {
    Renderer& renderer = StartRenderer();
    std::vector<std::string> order;
    renderer.BeginFrame(kTargetSize, kTargetSize);
    renderer.QueueEndOfFrameTask([&order] { order.push_back("first"); });
    renderer.QueueEndOfFrameTask([&order] { order.push_back("second"); });
    renderer.EndFrame();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    const FrameStats& stats = *renderer.GetStats();
    EXPECT_EQ(stats.frames, 1);
    EXPECT_EQ(stats.frameIntervalMs, 0.0);
    EXPECT_EQ(stats.minFrameIntervalMs, 0.0);
    EXPECT_EQ(stats.maxFrameIntervalMs, std::numeric_limits<double>::min());

    // Tasks run once.
    renderer.BeginFrame(kTargetSize, kTargetSize);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    renderer.EndFrame();
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(stats.frames, 2);
    EXPECT_GE(stats.frameIntervalMs, 5.0);
    EXPECT_GE(stats.frameCpuMs, 5.0);
    EXPECT_EQ(stats.maxFrameIntervalMs, stats.frameIntervalMs);
    EXPECT_EQ(stats.lastFrameEndMs, stats.prevFrameEndMs);
    EXPECT_EQ(renderer.GetRecordedFrames(), 2);
    int width = 0, height = 0;
    renderer.GetViewportSize(width, height);
    EXPECT_EQ(width, kTargetSize);
    EXPECT_EQ(height, kTargetSize);
}

TEST_F(RendererTest, FrameStartClearsTheTargetAndZeroesTheCounters) {
    Renderer& renderer = StartRenderer();
    ClearTarget(0.0f, 0.0f, 1.0f, 1.0f);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    renderer.BeginFrame(kTargetSize, kTargetSize);
    // The frame start cleared with the context's clear colour.
    EXPECT_EQ(PixelAt(ReadTarget(), 10, 10), (RGBA{255, 0, 0, 255}));
    Renderer::GetBackend()->GetCounters().drawElements = 7;
    Renderer::GetBackend()->GetCounters().stateChanges = 3;
    renderer.EndFrame();
    renderer.BeginFrame(kTargetSize, kTargetSize);
    EXPECT_EQ(Renderer::GetBackend()->GetCounters().drawElements, 0);
    EXPECT_EQ(Renderer::GetBackend()->GetCounters().stateChanges, 0);
    renderer.EndFrame();
}

TEST_F(RendererTest, JobCompletionsFitTheFrameBudgetAndAtLeastOneRunsEachFrame) {
    Renderer& renderer = StartRenderer();
    std::vector<int> completed;
    constexpr int kJobs = 12;
    constexpr double kCompletionMs = 4.0;
    SubmitFinishedJobs(kJobs, kCompletionMs, completed);

    int frames = 0;
    while (static_cast<int>(completed.size()) < kJobs && frames < 100) {
        renderer.BeginFrame(kTargetSize, kTargetSize);
        // Past the truncated boundary: the budget is negative, yet one runs.
        if (frames == 0) std::this_thread::sleep_for(std::chrono::microseconds(16500));
        const size_t before = completed.size();
        renderer.EndFrame();
        ++frames;
        const FrameStats& stats = *renderer.GetStats();
        EXPECT_EQ(stats.completionsRun, static_cast<int>(completed.size() - before));
        EXPECT_GE(stats.completionsRun, 1) << "frame " << frames;
        // Completions stop at the next frame boundary: at most a boundary's
        // worth of them, plus the one that crosses it.
        EXPECT_LE(stats.completionsRun, static_cast<int>(std::ceil(kFramePeriodMs / kCompletionMs)) + 1);
        // Whether the first frame's budget really is negative depends on how
        // the scheduler wakes the sleep (the window is under a millisecond
        // wide); the exact budgets are checked against the budget function's
        // own cases, so here only the guarantees that hold under any load.
    }
    EXPECT_EQ(static_cast<int>(completed.size()), kJobs);
    EXPECT_GE(frames, 3);
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(completed[static_cast<size_t>(i)], i);
    EXPECT_EQ(renderer.GetStats()->pendingJobs, 0);

    // A frame without finished jobs is idle.
    renderer.BeginFrame(kTargetSize, kTargetSize);
    renderer.EndFrame();
    EXPECT_EQ(renderer.GetStats()->completionsRun, 0);
    EXPECT_TRUE(renderer.GetStats()->IsIdle());
}

TEST_F(RendererTest, SuspendAndResumeOnlyChangeStateOnce) {
    Renderer& renderer = StartRenderer();
    renderer.Suspend();
    renderer.Suspend();
    renderer.Resume();
    renderer.Resume();
    renderer.BeginFrame(kTargetSize, kTargetSize);
    renderer.EndFrame();
    EXPECT_EQ(renderer.GetStats()->frames, 1);
}

}  // namespace renderer_test
}  // namespace zavra::render::test
