/*
 * Keeps one heap-allocated context behind free functions and runs Dear ImGui's frame cycle on it.
 * HandleEvent latches key presses, button presses and wheel steps as they arrive; NewFrame adds
 * the polled mouse and keyboard state, starts the ImGui frame, clears the latches and draws the
 * visible panels; Render closes the frame and hands its draw data to the drawer. The frameOpen
 * flag ties the two halves together. Before Init and after Shutdown, the functions that need the
 * context do nothing or return an empty result.
 */
#include "render/gui/Gui.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/HostInterface.h"
#include "foundation/Path.h"
#include "foundation/Timer.h"
#include "foundation/platform/EventQueue.h"
#include "render/gui/DrawDataRenderer.h"
#include "render/gui/FrameTimes.h"
#include "render/gui/UI.h"
#include "text/UtfConversion.h"

namespace zavra::gui {

namespace {

constexpr const char* kIniFileName = "imgui.ini";
constexpr uint64_t kKeyBit30 = 1ull << 30;

struct Context {
    std::string iniPath;
    // Keyed by the platform key code cut to 32 bits, not by KeyIndex; HandleEvent looks codes up
    // the same way.
    std::unordered_map<int32_t, std::function<void()>> hotKeys;
    double lastTimeMs = 0.0;
    // Buttons whose press the GUI consumed since its last frame. NewFrame ORs them into the polled
    // state, so a click that begins and ends between two frames still shows as down for one.
    int32_t pressedButtons = 0;
    std::vector<UI*> panels;
    DrawDataRenderer drawer;
    ImGuiContext* imgui = nullptr;
    // Holds the text that GetClipboard returns, since ImGui receives only a bare pointer into it.
    std::string clipboard;
    FrameTimes frameTimes;
    // NewFrame started a GUI frame that Render has not ended yet.
    bool frameOpen = false;
};

Context* g_context = nullptr;

struct KeyMapping {
    ImGuiKey key;
    int32_t index;
};
// The indices use KeyIndex's numbering, so a latched key press and ImGui's key map meet in the
// same KeysDown slot.
constexpr KeyMapping kKeyMap[] = {
    {ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 336}, {ImGuiKey_RightArrow, 335}, {ImGuiKey_UpArrow, 338},
    {ImGuiKey_DownArrow, 337}, {ImGuiKey_Home, 330},      {ImGuiKey_End, 333},        {ImGuiKey_Delete, 127},
    {ImGuiKey_Backspace, 8},  {ImGuiKey_Enter, 13},      {ImGuiKey_Escape, 27},      {ImGuiKey_A, 97},
    {ImGuiKey_C, 99},         {ImGuiKey_V, 118},         {ImGuiKey_X, 120},          {ImGuiKey_Y, 121},
    {ImGuiKey_Z, 122},
};

const char* GetClipboard(void* user) {
    auto* context = static_cast<Context*>(user);
    std::shared_ptr<HostInterface> host = HostInterface::Get();
    context->clipboard = host ? host->GetClipboardText() : std::string();
    return context->clipboard.c_str();
}

void SetClipboard(void*, const char* text) {
    std::shared_ptr<HostInterface> host = HostInterface::Get();
    if (host && text != nullptr) host->SetClipboardText(text);
}

bool InRange(uint64_t type, uint64_t first, uint64_t last) { return type >= first && type <= last; }

// Only presses and wheel steps are stored. Releases, moves and gestures are just reported as
// consumed, because NewFrame polls the position and the held buttons itself.
bool HandleMouseEvent(const platform::Event& e, ImGuiIO& io) {
    const uint64_t t = e.type;
    if (t == platform::EventType::MouseDown) {
        g_context->pressedButtons |= e.button;
        return true;
    }
    if (t == platform::EventType::MouseWheel) {
        // Adds up over the events between two frames: two events with a wheelY of 5 give 2.0.
        io.MouseWheel += static_cast<float>(e.mouse.wheelY) / 5.0f;
        return true;
    }
    // The ranges are inclusive and depend on the order of the EventType values; a type inserted
    // between two ends is consumed too.
    return t == platform::EventType::MouseUp || t == platform::EventType::MouseMove ||
           InRange(t, platform::EventType::TouchBegan, platform::EventType::TouchMoved) ||
           InRange(t, platform::EventType::SingleTap, platform::EventType::DoubleTap) ||
           InRange(t, platform::EventType::PanBegan, platform::EventType::PanChanged) ||
           InRange(t, platform::EventType::PinchBegan, platform::EventType::PinchChanged) ||
           InRange(t, platform::EventType::RotateBegan, platform::EventType::RotateChanged);
}

// The font atlas must exist before a GUI frame starts, with or without a
// texture to show it.
void EnsureFontAtlas(ImGuiIO& io) {
    if (io.Fonts->IsBuilt()) return;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels is what builds the atlas; the pointer and the size are not used here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

}  // namespace

int32_t KeyIndex(uint64_t keyCode) {
    // Example: 0x40000050 loses bit 30, gains 0x100 and becomes 0x150, which is 336, the slot
    // kKeyMap gives the left arrow.
    if ((keyCode & kKeyBit30) != 0) {
        return static_cast<int32_t>((keyCode & ~(kKeyBit30 | 0x100ull)) | 0x100ull);
    }
    return static_cast<int32_t>(keyCode);
}

void Init() {
    if (g_context != nullptr) return;
    g_context = new Context();
    g_context->lastTimeMs = GetTimeMs();
    g_context->iniPath = GetFileSystem().GetAbsolutePath(Path(PathRoot::AppData, kIniFileName));
    g_context->imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(g_context->imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1.0f, 1.0f);
    // ImGui keeps this pointer without copying the text, so iniPath must be set first and stay
    // unchanged while the ImGui context lives.
    io.IniFilename = g_context->iniPath.c_str();
    io.UserData = g_context;
    for (const KeyMapping& m : kKeyMap) io.KeyMap[m.key] = m.index;
    io.GetClipboardTextFn = &GetClipboard;
    io.SetClipboardTextFn = &SetClipboard;
    io.ClipboardUserData = g_context;
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
}

void Shutdown() {
    if (g_context == nullptr) return;
    ImGui::SetCurrentContext(g_context->imgui);
    // Goes before the Context, because ImGui may still write its settings through the iniPath
    // pointer while it is being destroyed.
    ImGui::DestroyContext(g_context->imgui);
    delete g_context;
    g_context = nullptr;
}

bool IsInitialized() { return g_context != nullptr; }

std::string GetIniPath() { return g_context ? g_context->iniPath : std::string(); }

void SetDisplaySize(int32_t width, int32_t height) {
    if (g_context == nullptr) return;
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
}

bool HandleEvent(const platform::Event& e) {
    if (g_context == nullptr) return false;
    ImGuiIO& io = ImGui::GetIO();
    if (io.WantCaptureMouse && HandleMouseEvent(e, io)) return true;
    if (io.WantCaptureKeyboard) {
        if (e.type == platform::EventType::Unhandled) {
            // The event record carries no text on this platform; the key is
            // taken so that it does not reach the canvas.
            return true;
        }
        if (e.type == platform::EventType::KeyDown) {
            const int32_t index = KeyIndex(e.key.keyCode);
            // A code outside KeysDown is dropped but still counts as consumed.
            if (index >= 0 && index < static_cast<int32_t>(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[index] = true;
            return true;
        }
        // A release needs no record, because NewFrame clears KeysDown once ImGui has read it.
        return e.type == platform::EventType::KeyUp;
    }
    if (e.type == platform::EventType::KeyDown) {
        auto found = g_context->hotKeys.find(static_cast<int32_t>(e.key.keyCode));
        if (found != g_context->hotKeys.end()) {
            found->second();
            return true;
        }
    }
    return false;
}

void NewFrame() {
    if (g_context == nullptr) return;
    ImGuiIO& io = ImGui::GetIO();
    if (io.DisplaySize.x <= 1.0f || io.DisplaySize.y <= 1.0f) return;
    const double now = GetTimeMs();
    const double delta = (now - g_context->lastTimeMs) / 1000.0;
    // ImGui needs a positive time step. Returning here leaves lastTimeMs and the latched input
    // alone, so the next frame that runs takes them in.
    if (!(delta > 0.0)) return;
    g_context->lastTimeMs = now;
    io.DeltaTime = static_cast<float>(delta);

    int32_t x = 0, y = 0;
    const int32_t held = platform::GetMouseState(x, y) | g_context->pressedButtons;
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    io.MouseDown[0] = (held & 1) != 0;
    io.MouseDown[1] = (held & 2) != 0;
    // Mapped keys count as down for as long as they are held; other keys are down only in the
    // frame after their press event.
    for (const KeyMapping& m : kKeyMap) io.KeysDown[m.index] = io.KeysDown[m.index] || platform::IsKeyDown(m.index);
    const int32_t modifiers = platform::GetKeyModifiers();
    io.KeyCtrl = (modifiers & 0xC00) != 0;
    io.KeyShift = (modifiers & 0x3) != 0;

    EnsureFontAtlas(io);
    ImGui::NewFrame();
    g_context->frameOpen = true;

    // Cleared only after ImGui::NewFrame has read them; doing it earlier would lose the input
    // latched since the last frame.
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    g_context->pressedButtons = 0;
    io.MouseWheel = 0.0f;

    // A panel may open another one while drawing; run over a copy.
    const std::vector<UI*> panels = g_context->panels;
    for (UI* panel : panels) {
        // A panel first registered during this loop draws from the next GUI frame on. One
        // unregistered during it is still in the copy, so its object must outlive the loop.
        if (panel->visible) panel->Draw();
    }
}

void Render() {
    // NewFrame skips frames (no display size, no time passed); ending a frame
    // that never began would break the GUI library's state.
    if (g_context == nullptr || !g_context->frameOpen) return;
    g_context->frameOpen = false;
    ImGui::Render();
    RenderDrawLists(ImGui::GetDrawData());
}

void RenderDrawLists(ImDrawData* data) {
    if (data == nullptr || g_context == nullptr) return;
    const ImGuiIO& io = ImGui::GetIO();
    g_context->drawer.Draw(data, io.DisplaySize.x, io.DisplaySize.y);
}

void CreateResources() {
    if (g_context == nullptr) return;
    g_context->drawer.CreateResources(*ImGui::GetIO().Fonts);
}

void ReleaseResources() {
    if (g_context == nullptr) return;
    g_context->drawer.ReleaseResources();
}

void ShowFrameTimes(float totalMs, float rendererMs, float jobSystemMs) {
    // Outside a GUI frame the GUI library has no window to add to.
    if (g_context == nullptr || !g_context->frameOpen) return;
    g_context->frameTimes.Draw(totalMs, rendererMs, jobSystemMs);
}

FrameTimes* GetFrameTimes() { return g_context ? &g_context->frameTimes : nullptr; }

void RegisterHotKey(int32_t keyCode, std::function<void()> function) {
    if (g_context == nullptr) return;
    // A second function for the same key replaces the first.
    g_context->hotKeys[keyCode] = std::move(function);
}

int32_t UnregisterHotKey(int32_t keyCode) {
    if (g_context == nullptr) return 0;
    return g_context->hotKeys.erase(keyCode) != 0 ? 1 : 0;
}

void RegisterPanel(UI* panel) {
    if (g_context == nullptr || IsRegistered(panel)) return;
    g_context->panels.push_back(panel);
}

void UnregisterPanel(UI* panel) {
    if (g_context == nullptr) return;
    auto& panels = g_context->panels;
    panels.erase(std::remove(panels.begin(), panels.end(), panel), panels.end());
}

bool IsRegistered(const UI* panel) {
    return g_context != nullptr &&
           std::find(g_context->panels.begin(), g_context->panels.end(), panel) != g_context->panels.end();
}

// Keeps NewFrame from running a destroyed panel; after Shutdown the call has no effect.
UI::~UI() { UnregisterPanel(this); }

void UI::Show() { RegisterPanel(this); }

// Show runs only on the step from hidden to visible. Clearing visible does not unregister a panel,
// and RegisterPanel ignores one it already lists, so reopening does not draw it twice.
void UI::Open() {
    if (!visible) {
        visible = true;
        Show();
    }
}

}  // namespace zavra::gui
