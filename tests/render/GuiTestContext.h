#pragma once
// The GUI layer with a live renderer on the headless context, for the debug
// panels' tests: GUI frames run inside renderer frames and can draw into an
// off-screen target larger than the shared 64 x 64 window.

#include "tests/render/GLTestContext.h"

#include "render/backend/RenderBackend.h"
#include "render/backend/RenderTarget.h"
#include "render/Renderer.h"
#include "render/gui/Gui.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace zavra::render::test {

// The tests run without file-system roots; the GUI keeps no settings file
// then, so that none lands in the working folder.
inline void StartGui() {
    gui::Init();
    ImGui::GetIO().IniFilename = nullptr;
}

class GuiRenderTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        StartGui();
        render::Init();
        Renderer::Get()->Init();
        gui::CreateResources();
    }
    void TearDown() override {
        target_.reset();
        gui::ReleaseResources();
        Renderer::Get()->Unload();
        render::Shutdown();
        gui::Shutdown();
        GLTest::TearDown();
    }

    // Later frames draw into an off-screen target of this size (made by the
    // renderer's back end) instead of the shared window.
    void UseTarget(int32_t width, int32_t height) {
        target_ = Renderer::GetBackend()->CreateRenderTarget(width, height, false);
        ASSERT_NE(target_, nullptr);
        width_ = width;
        height_ = height;
    }

    // One renderer frame with one GUI frame in it, after the GUI clock has
    // moved on; `inside` runs within the GUI frame after the panels, and
    // `beforeEnd` after the GUI is drawn, before the renderer's frame ends.
    void Frame(const std::function<void()>& inside = {}, const std::function<void()>& beforeEnd = {}) {
        if (target_) target_->Bind();
        Renderer& renderer = *Renderer::Get();
        renderer.BeginFrame(width_, height_);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gui::SetDisplaySize(width_, height_);
        gui::NewFrame();
        if (inside) inside();
        gui::Render();
        if (beforeEnd) beforeEnd();
        renderer.EndFrame();
    }

    int32_t width_ = kTargetSize;
    int32_t height_ = kTargetSize;

private:
    std::unique_ptr<RenderTarget> target_;
};

}  // namespace zavra::render::test
