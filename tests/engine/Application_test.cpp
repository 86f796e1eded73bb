/*
 * Checks what an application inherits from its base class, how a quit or restart request is held
 * until it is taken, and which event codes count as input. The tests drive MinimalApp directly,
 * without an engine: they request through RequestQuit, RequestRestart or an Update, then read the
 * result with TakeRequest, which also clears it.
 */
#include "engine/Application.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zavra {
namespace application_test {

// Overrides only what it must; everything else keeps the base's behaviour.
class MinimalApp : public Application {
public:
    const char* GetName() override { return "minimal"; }
    void Update(const std::vector<platform::Event>& input) override {
        seen.insert(seen.end(), input.begin(), input.end());
        // The field is not reset here, so each further Update repeats the request until the test
        // sets it back to kRequestNone.
        if (requestDuringUpdate != kRequestNone) {
            requestDuringUpdate == kRequestQuit ? RequestQuit() : RequestRestart();
        }
    }
    void Init() override {}
    void Shutdown() override {}

    std::vector<platform::Event> seen;
    int32_t requestDuringUpdate = kRequestNone;
};

TEST(ApplicationTest, MinimalApplicationRendersAndItsDefaultsDoNothing) {
    MinimalApp app;
    // All 32 bits are set by default, so an application that does not override GetFlags counts as
    // one that renders.
    EXPECT_EQ(app.GetFlags(), 0xFFFFFFFFu);
    EXPECT_NE(app.GetFlags() & Application::kFlagUsesRenderer, 0u);
    app.Render(nullptr);
    app.PostRender(nullptr);
    app.OnResize(nullptr);
    app.OnUnloadMemory();
    app.OnRestoreMemory();
    app.OnSuspend();
    app.OnResume();
    app.OnRendererReady();
    EXPECT_EQ(app.TakeRequest(), Application::kRequestNone);

    platform::Event key;
    key.type = platform::EventType::KeyDown;
    key.key.keyCode = platform::KeyCode::Right;
    app.Update({key});
    ASSERT_EQ(app.seen.size(), 1u);
    EXPECT_EQ(app.seen[0].key.keyCode, 0x4000004Fu);
}

TEST(ApplicationTest, RequestIsTakenOnceAndTheLatestWins) {
    enum Action { Quit, Restart };
    struct Case {
        std::vector<Action> actions;
        int32_t expected;
    };
    // One slot holds the request, and a later call overwrites it: Quit then Restart leaves 2, the
    // first take returns 2 and the second returns 0.
    const Case cases[] = {
        {{}, 0},
        {{Quit}, 1},
        {{Restart}, 2},
        {{Quit, Restart}, 2},
        {{Restart, Quit}, 1},
        {{Quit, Quit}, 1},
    };
    for (const Case& c : cases) {
        MinimalApp app;
        for (Action a : c.actions) {
            a == Quit ? app.RequestQuit() : app.RequestRestart();
        }
        EXPECT_EQ(app.TakeRequest(), c.expected);
        EXPECT_EQ(app.TakeRequest(), 0);
    }
}

TEST(ApplicationTest, RequestMadeDuringUpdateIsThereRightAfterIt) {
    MinimalApp app;
    app.requestDuringUpdate = Application::kRequestRestart;
    app.Update({});
    EXPECT_EQ(app.TakeRequest(), Application::kRequestRestart);
    app.requestDuringUpdate = Application::kRequestNone;
    app.Update({});
    EXPECT_EQ(app.TakeRequest(), Application::kRequestNone);
}

// Every code below 0x10000 against the list of input codes the engine hands
// to the application, written out as plain numbers.
TEST(ApplicationTest, InputEventsAreExactlyTheApplicationsCodes) {
    const std::set<uint64_t> input = {0x100,  0x200,  0x201,  0x400,  0x401,  0x402,  0x403,
                                      0x1000, 0x1001, 0x1002, 0x2010, 0x2011, 0x2020, 0x2021,
                                      0x2022, 0x2040, 0x2041, 0x2042, 0x2080, 0x2081, 0x2082};
    for (uint64_t type = 0; type < 0x10000; ++type) {
        ASSERT_EQ(Application::IsInputEvent(type), input.count(type) == 1) << std::hex << type;
    }
    // The last two values lie beyond the loop above. 0x100000100 has the low 32 bits of input code
    // 0x100, so a check that narrowed the type to 32 bits would wrongly accept it.
    for (uint64_t type : {0x8000ull, 0x8001ull, 0x4000ull, 0x4003ull, 0x100000100ull, ~0ull}) {
        EXPECT_FALSE(Application::IsInputEvent(type)) << std::hex << type;
    }
}

}  // namespace application_test
}  // namespace zavra
