#pragma once
// The viewer bridge over a canvas view, on the real engine, viewer
// application and Linux platform, with the repository's sample packages
// (build target sample_packages). A recording delegate keeps every report
// the bridge sends; frames are drawn through the view as the main loop
// draws them.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "foundation/platform/EventQueue.h"
#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "native-viewer/bindings/ZVZavraViewer.h"
#include "tests/TestPaths.h"
#include "tests/foundation/TestFolder.h"
#include "viewer/navigation/INavigationSystem.h"

namespace zavra::shell::test {

// The sample package's document, as the build writes it.
inline std::string SampleDocument(const std::string& name) {
    const std::filesystem::path build = std::filesystem::path(::zavra::test::TestBinaryDir()) / "../../..";
    return (std::filesystem::weakly_canonical(build) / "samples" / name / "contents" / "zavra.xml").string();
}

// Runs a shell command; its whole standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// The fill colour the document's style gives a kind of object ("#RRGGBB"),
// as Python's XML parser reads it.
inline std::string StyleColour(const std::string& document, const std::string& kind) {
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "for d in E.parse(sys.argv[1]).getroot().iter('styleDeclaration'):\n"
        "    c = d.find('styleBlock/styleBlock/color/color')\n"
        "    if d.find('styleSelector/simpleSelector').get('value') == sys.argv[2] and c is not None:\n"
        "        print(c.get('value'))\n";
    std::string colour = CommandOutput("/usr/bin/python3 -c \"" + script + "\" '" + document + "' '" + kind + "'");
    while (!colour.empty() && colour.back() == '\n') colour.pop_back();
    return colour;
}

// "#RRGGBB" as its three channels.
inline std::array<int, 3> Channels(const std::string& hex) {
    std::array<int, 3> rgb{-1, -1, -1};
    if (hex.size() == 7 && hex[0] == '#') {
        for (int i = 0; i < 3; ++i) rgb[i] = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16);
    }
    return rgb;
}

class RecordingDelegate final : public ZVZavraViewerDelegate {
public:
    void ZavraViewerDidNavigateToPathPosition(ZVZavraViewer& bridge, viewer::PathPosition position) override {
        EXPECT_EQ(&bridge, expected);
        positions.push_back(position);
    }
    void TransitionDidBeginForZavraViewer(ZVZavraViewer& bridge) override {
        EXPECT_EQ(&bridge, expected);
        ++flights;
    }
    void ZavraViewerDidChangeLoadingStatus(ZVZavraViewer& bridge, ZVLoadingStatus status) override {
        EXPECT_EQ(&bridge, expected);
        statuses.push_back(status);
    }
    void ZavraViewerDidOpenDocument(ZVZavraViewer& bridge,
                                    const std::optional<viewer::PackageProblem>& refusal) override {
        EXPECT_EQ(&bridge, expected);
        openings.push_back(refusal);
    }

    ZVZavraViewer* expected = nullptr;
    // One entry per opening tried: none when it opened, else why not.
    std::vector<std::optional<viewer::PackageProblem>> openings;
    std::vector<viewer::PathPosition> positions;
    int flights = 0;
    std::vector<int64_t> statuses;
};

class ZavraViewerFixture : public ::testing::Test {
protected:
    void TearDown() override {
        if (bridge && bridge->Viewer() != nullptr) bridge->Stop();
        bridge.reset();
        if (GetEngine().IsInitialized()) GetEngine().Shutdown();
        view.reset();
        platform::Event left;
        while (platform::PollEvent(left)) {
        }
    }

    // The view over `window` (which queues its creation for the engine) and
    // a bridge over it with the six folders in the test folder.
    void MakeBridge(std::unique_ptr<platform::LinuxRenderWindow> window, bool useSharedAssets,
                    std::optional<std::string> configFile = std::nullopt,
                    const std::string& resources = std::string()) {
        ASSERT_NE(window, nullptr);
        MakeBridgeOver(std::make_shared<ZVCoreEngineView>(std::move(window)), useSharedAssets, configFile, resources);
    }
    void MakeBridgeOver(std::shared_ptr<ZVCoreEngineView> canvas, bool useSharedAssets,
                        std::optional<std::string> configFile = std::nullopt,
                        const std::string& resources = std::string()) {
        view = std::move(canvas);
        ZVZavraViewer::Paths paths;
        const char* keys[] = {kZVZavraViewerPathAppRoot, kZVZavraViewerPathResources, kZVZavraViewerPathDocuments,
                              kZVZavraViewerPathAppData, kZVZavraViewerPathCache,     kZVZavraViewerPathTemporary};
        for (const char* key : keys) paths[key] = folder / key;
        if (!resources.empty()) paths[kZVZavraViewerPathResources] = resources;
        bridge = std::make_unique<ZVZavraViewer>(paths, configFile, useSharedAssets, view);
        bridge->SetDelegate(&delegate);
        delegate.expected = bridge.get();
    }

    // One pass of the main loop: a frame drawn through the view.
    void Frame() {
        view->DrawFrame();
        view->Present();
    }
    // Frames, about 60 a second, until `done` holds after one (false after
    // `seconds`).
    bool FramesUntil(const std::function<bool()>& done, double seconds = 30.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return false;
    }
    viewer::PathPosition Position() const {
        return viewer::PathPosition(static_cast<int32_t>(bridge->CurrentPathStep()),
                                    static_cast<int32_t>(bridge->CurrentActionIndex()));
    }
    // Frames until no flight has begun for half a second and the path
    // position has held as long.
    bool Settle() {
        int flights = -1;
        viewer::PathPosition position(-2, -2);
        auto quietSince = std::chrono::steady_clock::now();
        return FramesUntil([&] {
            const auto now = std::chrono::steady_clock::now();
            if (delegate.flights != flights || Position() != position) {
                flights = delegate.flights;
                position = Position();
                quietSince = now;
            }
            return now - quietSince > std::chrono::milliseconds(500) && !InFlight();
        });
    }
    bool InFlight() const {
        viewer::INavigationSystem* navigation = bridge->Viewer()->GetNavigationSystem();
        return navigation != nullptr && navigation->GetInFlightObservable().Get();
    }

    ::zavra::test::TestFolder folder;
    RecordingDelegate delegate;
    std::shared_ptr<ZVCoreEngineView> view;
    std::unique_ptr<ZVZavraViewer> bridge;
};

}  // namespace zavra::shell::test
