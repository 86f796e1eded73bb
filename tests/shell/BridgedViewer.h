#pragma once
// The viewer bridge as the main window drives it: the controller's calls go
// to the bridge, and the bridge's reports (path positions, loading status)
// to the controller.

#include <memory>
#include <string>

#include "native-viewer/bindings/ZVZavraViewer.h"
#include "shell/ZVMainWindowController.h"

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

}  // namespace zavra::test
