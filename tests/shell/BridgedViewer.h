#pragma once
// The viewer bridge as the main window drives it: the controller's calls go
// to the bridge, and the bridge's reports (path positions, loading status)
// to the controller. The window's factory of such bridges over a headless
// canvas, and the closing of a window that made one.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "foundation/platform/EventQueue.h"
#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "native-viewer/bindings/ZVZavraViewer.h"
#include "shell/ZVMainWindowController.h"
#include "shell/ZVNotifications.h"

namespace zavra::test {

class Bridged final : public shell::ZVMainWindowViewer, public shell::ZVZavraViewerDelegate {
public:
    Bridged(std::unique_ptr<shell::ZVZavraViewer> bridge, shell::ZVMainWindowController& controller)
        : bridge(std::move(bridge)), controller_(controller) {
        this->bridge->SetDelegate(this);
    }
    ~Bridged() override { bridge->SetDelegate(nullptr); }

    bool OpenZavra(const std::string& path, const std::string& oid) override { return bridge->OpenZavra(path, oid); }
    void GoToOverview() override { bridge->GoToOverview(); }
    void ZoomIn() override { bridge->ZoomIn(); }
    void ZoomOut() override { bridge->ZoomOut(); }
    void GoToNextPathStep() override { bridge->GoToNextPathStep(); }
    void GoToPreviousPathStep() override { bridge->GoToPreviousPathStep(); }
    void GoToActionIndexAtPathStep(int32_t action, int32_t step) override {
        bridge->GoToActionIndexAtPathStep(action, step);
    }
    int64_t NumberOfActionsAtPathStep(int64_t step) override {
        return bridge->NumberOfActionsAtPathStep(static_cast<int32_t>(step));
    }
    int64_t PathLength() override { return bridge->PathLength(); }
    int64_t CurrentPathStep() override { return bridge->CurrentPathStep(); }
    int64_t CurrentActionIndex() override { return bridge->CurrentActionIndex(); }
    int64_t LoadingStatus() override { return bridge->LoadingStatus(); }
    void Stop() override { bridge->Stop(); }

    void ZavraViewerDidNavigateToPathPosition(shell::ZVZavraViewer&, viewer::PathPosition position) override {
        controller_.ZavraViewerDidNavigateToPathPosition(position.step, position.action);
    }
    void TransitionDidBeginForZavraViewer(shell::ZVZavraViewer&) override {}
    void ZavraViewerDidChangeLoadingStatus(shell::ZVZavraViewer&, shell::ZVLoadingStatus status) override {
        controller_.ZavraViewerDidChangeLoadingStatus(status);
    }

    std::unique_ptr<shell::ZVZavraViewer> bridge;

private:
    shell::ZVMainWindowController& controller_;
};

// The window's viewer factory: a bridge over `view` whose folders lie in
// `folder`, with the engine's resources (and `configFile` among them) in
// `resources`; `made` names the bridge once the window made it.
inline decltype(shell::ZVMainWindowEnvironment::makeViewer) BridgedViewers(
    const std::filesystem::path& folder, const std::string& resources, const std::string& configFile,
    const std::shared_ptr<shell::ZVCoreEngineView>& view, Bridged*& made) {
    return [folder, resources, configFile, view, &made](const shell::ZVPathTable&, const std::optional<std::string>&,
                                                         bool, shell::ZVMainWindowController& delegate) {
        shell::ZVZavraViewer::Paths paths;
        for (const char* key : {shell::kZVZavraViewerPathAppRoot, shell::kZVZavraViewerPathDocuments,
                                shell::kZVZavraViewerPathAppData, shell::kZVZavraViewerPathCache,
                                shell::kZVZavraViewerPathTemporary}) {
            paths[key] = (folder / key).string();
        }
        paths[shell::kZVZavraViewerPathResources] = resources;
        auto bridged = std::make_unique<Bridged>(
            std::make_unique<shell::ZVZavraViewer>(paths, configFile, false, view), delegate);
        made = bridged.get();
        return bridged;
    };
}

// Closes a window whose controller made a bridged viewer: the announced end
// stops the bridge and its engine, then the controller, the engine and the
// canvas go, and nothing is left in the platform's event queue.
inline void CloseBridgedWindow(platform::NotificationCenter& center,
                               std::unique_ptr<shell::ZVMainWindowController>& controller,
                               std::shared_ptr<shell::ZVCoreEngineView>& view) {
    if (controller) {
        center.Post(shell::kApplicationWillTerminateNotification, nullptr);
        controller.reset();
    }
    if (GetEngine().IsInitialized()) GetEngine().Shutdown();
    view.reset();
    platform::Event left;
    while (platform::PollEvent(left)) {
    }
}

}  // namespace zavra::test
