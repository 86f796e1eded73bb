#pragma once
// The viewer application over the real engine, renderer and Linux platform
// on a headless OpenGL window, with a clock the test moves: each Frame is
// one engine step 16 ms after the last. Packages are written into a test
// folder: "zavra.xml" and the asset files a test names.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/platform/EventQueue.h"
#include "navigation/NavigationFixtures.h"
#include "platform/linux/HeadlessWindow.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"
#include "viewer/Observable.h"
#include "viewer/ViewerApp.h"
#include "viewer/navigation/INavigationSystem.h"

namespace zavra::viewer::test {

// A classic ("converted-from-core") or topic-based ("kolvo") document of the
// given objects and path; `type` is the document-type text.
inline std::string TypedDocument(const std::string& type, const std::string& objects, const std::string& more = "") {
    return "<zavra>" + xml::Prop("xFields", "<xField name=\"zavraType\"><xEnum type=\"ZavraType\" value=\"" + type +
                                                "\"/></xField>") +
           xml::Prop("aspectRatio", "<aspectRatio value=\"16:9\"/>") + "<zObjects><array>" + objects +
           "</array></zObjects>" + more + "</zavra>";
}
inline std::string ClassicDocument(const std::string& objects, const std::string& more = "") {
    return TypedDocument("converted-from-core", objects, more);
}

// Three squares side by side, a step on each.
inline std::string ThreeSquares(const std::string& type = "converted-from-core") {
    using namespace doc;
    return TypedDocument(type, Objects({Square("a", 0, 0, 100), Square("b", 400, 0, 100), Square("c", 800, 0, 100)}),
                         PathSteps({FlyTo("a", {}, ""), FlyTo("b", {}, ""), FlyTo("c", {}, "")}));
}

class ViewerWorld : public testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 180;
    static constexpr double kFrameMs = 16.0;

    // Settings merged over the engine's configuration; the download switch
    // is always given, since the configuration outlives one engine run.
    void SetUp() override { StartEngine(R"({"viewer.assets.disable_download": false})"); }
    void TearDown() override { StopEngine(); }

    void StartEngine(const std::string& configJson, std::map<std::string, std::string> options = {}) {
        window = platform::HeadlessWindow::Create(kWidth, kHeight);
        ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
        ASSERT_TRUE(window->MakeCurrent());
        for (size_t i = 0; i < params.rootPaths.size(); ++i) {
            params.rootPaths[i] = folder / ("root" + std::to_string(i));
        }
        params.configJson = configJson;
        app = std::make_unique<ViewerApp>(std::move(options), [this] { return nowMs; });
        ASSERT_TRUE(GetEngine().InitWithApplication(params, app.get()));
        GetEngine().SetRenderWindow(window.get());
        platform::Event created;
        created.type = platform::EventType::WindowCreated;
        created.window = window.get();
        platform::PushEvent(created);
        app->GetLoadingStatus().AddObserver(
            MakeObserver<int>([this](int status) { statuses.push_back(status); }));
        ASSERT_TRUE(Frame());
    }
    void StopEngine() {
        if (GetEngine().IsInitialized()) GetEngine().Shutdown();
        platform::Event left{};
        while (platform::PollEvent(left)) {
        }
        app.reset();
        if (window) window->ReleaseCurrent();
        window.reset();
    }

    // One engine step kFrameMs after the last; false once the engine stops.
    bool Frame() {
        nowMs += kFrameMs;
        return GetEngine().Update();
    }
    // Frames until `done` holds (at most `limit`); whether it did.
    bool FramesUntil(const std::function<bool()>& done, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            if (!Frame()) return done();
        }
        return done();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(Frame());
    }
    // Frames until the camera rests and nothing flies.
    bool Settle() {
        return FramesUntil([this] {
            INavigationSystem* navigation = app->GetNavigationSystem();
            return navigation != nullptr && !navigation->GetInFlightObservable().Get() &&
                   !app->GetViewer().GetPresentationContext().GetCameraController().IsInTransition();
        });
    }

    // A package folder below the test folder with its "zavra.xml".
    std::string WritePackage(const std::string& name, const std::string& xml,
                             const std::map<std::string, std::string>& files = {}) {
        const std::string dir = folder / name;
        zavra::test::WriteBytes(dir + "/zavra.xml", xml);
        for (const auto& [file, bytes] : files) zavra::test::WriteBytes(dir + "/" + file, bytes);
        return dir;
    }
    void Open(const std::string& packageDir, const std::string& oid = "doc") {
        app->OpenDocumentFile(Path(PathRoot::None, packageDir + "/zavra.xml"), {}, {oid, "", "", ""});
    }

    void Key(uint64_t type, uint64_t code) {
        platform::Event key{};
        key.type = type;
        key.key.keyCode = code;
        platform::PushEvent(key);
    }

    PathPosition Position() { return app->GetNavigationSystem()->GetPathPosition(); }

    zavra::test::TestFolder folder;
    EngineInitParams params;
    std::unique_ptr<platform::HeadlessWindow> window;
    std::unique_ptr<ViewerApp> app;
    double nowMs = 0.0;
    std::vector<int> statuses;
};

}  // namespace zavra::viewer::test
