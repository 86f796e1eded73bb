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
#include "render/scene/Matrix4.h"
#include "render/backend/MeshData.h"
#include "render/backend/RenderBackend.h"
#include "render/Renderer.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/TextureObject.h"
#include "render/backend/UniformLayouts.h"
#include "render/backend/VertexBufferObject.h"
#include "render/gui/FrameTimes.h"
#include "render/gui/UI.h"
#include "render/image/ImageBuffer.h"
#include "text/UtfConversion.h"

namespace zavra::gui {

namespace {

constexpr const char* kIniFileName = "imgui.ini";
constexpr int32_t kVertexBytes = 20;  // position, texture coordinate, packed colour
constexpr int32_t kVertexStep = 1024;
constexpr uint64_t kKeyBit30 = 1ull << 30;

struct Context {
    std::string iniPath;
    std::unordered_map<int32_t, std::function<void()>> hotKeys;
    double lastTimeMs = 0.0;
    int32_t pressedButtons = 0;
    std::vector<UI*> panels;
    render::ShaderObject* shader = nullptr;
    render::TextureObject* fontTexture = nullptr;
    render::VertexBufferObject* vertexBuffer = nullptr;
    ImGuiContext* imgui = nullptr;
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

bool HandleMouseEvent(const platform::Event& e, ImGuiIO& io) {
    const uint64_t t = e.type;
    if (t == platform::EventType::MouseDown) {
        g_context->pressedButtons |= e.button;
        return true;
    }
    if (t == platform::EventType::MouseWheel) {
        io.MouseWheel += static_cast<float>(e.mouse.wheelY) / 5.0f;
        return true;
    }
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
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

}  // namespace

int32_t KeyIndex(uint64_t keyCode) {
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
            if (index >= 0 && index < static_cast<int32_t>(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[index] = true;
            return true;
        }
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
    if (!(delta > 0.0)) return;
    g_context->lastTimeMs = now;
    io.DeltaTime = static_cast<float>(delta);

    int32_t x = 0, y = 0;
    const int32_t held = platform::GetMouseState(x, y) | g_context->pressedButtons;
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    io.MouseDown[0] = (held & 1) != 0;
    io.MouseDown[1] = (held & 2) != 0;
    for (const KeyMapping& m : kKeyMap) io.KeysDown[m.index] = io.KeysDown[m.index] || platform::IsKeyDown(m.index);
    const int32_t modifiers = platform::GetKeyModifiers();
    io.KeyCtrl = (modifiers & 0xC00) != 0;
    io.KeyShift = (modifiers & 0x3) != 0;

    EnsureFontAtlas(io);
    ImGui::NewFrame();
    g_context->frameOpen = true;

    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    g_context->pressedButtons = 0;
    io.MouseWheel = 0.0f;

    // A panel may open another one while drawing; run over a copy.
    const std::vector<UI*> panels = g_context->panels;
    for (UI* panel : panels) {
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
    if (data == nullptr || data->CmdListsCount == 0 || g_context == nullptr) return;
    render::Renderer* renderer = render::Renderer::Get();
    render::RenderBackend* backend = render::Renderer::GetBackend();
    if (renderer == nullptr || backend == nullptr || g_context->shader == nullptr ||
        g_context->vertexBuffer == nullptr || g_context->fontTexture == nullptr) {
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    const float dw = io.DisplaySize.x, dh = io.DisplaySize.y;
    int vw = 0, vh = 0;
    renderer->GetViewportSize(vw, vh);
    backend->SetViewport(render::Viewport{0, 0, vw, vh}, vw, vh);

    render::RenderState state;
    state.blend = true;
    state.srcFactor = render::BlendFactor::One;
    state.dstFactor = render::BlendFactor::OneMinusSrcAlpha;
    state.scissor = true;
    backend->SetRenderState(state);

    g_context->fontTexture->Bind();
    render::Matrix4 projection;
    projection.SetOrtho(0.0, dw, dh, 0.0, -1.0, 1.0);
    render::GuiUniforms uniforms;
    const render::Matrix4f mvp = projection.ToFloat();
    std::copy(mvp.begin(), mvp.end(), uniforms.mvp);
    g_context->shader->Bind();
    g_context->shader->SetUniforms(&uniforms);

    render::VertexBufferObject* buffer = g_context->vertexBuffer;
    const int64_t needed = static_cast<int64_t>(data->TotalVtxCount) * kVertexBytes;
    const int64_t neededIndices = static_cast<int64_t>(data->TotalIdxCount) * 2;
    if (needed > buffer->GetVertexBytes() || neededIndices > buffer->GetIndexBytes()) {
        const int32_t most = std::max(data->TotalVtxCount, data->TotalIdxCount);
        const int32_t n = (most / kVertexStep) * kVertexStep + kVertexStep;
        buffer->AllocateVertices(n * kVertexBytes, true);
        buffer->AllocateIndices(n * 2);
    } else {
        buffer->OrphanVertices();
        buffer->OrphanIndices();
    }

    // Each list's vertices and its own 16-bit indices are uploaded one after
    // another; a list is drawn with its vertex offset, so its indices stay
    // as the GUI made them and no frame outgrows 16 bits across lists.
    int32_t vertexOffset = 0;
    int32_t indexOffset = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        buffer->UpdateVertices(vertexOffset * kVertexBytes, list->VtxBuffer.Size * kVertexBytes, list->VtxBuffer.Data);
        buffer->UpdateIndices(indexOffset * 2, list->IdxBuffer.Size * 2, list->IdxBuffer.Data);
        vertexOffset += list->VtxBuffer.Size;
        indexOffset += list->IdxBuffer.Size;
    }

    const float sx = dw > 0.0f ? static_cast<float>(vw) / dw : 1.0f;
    const float sy = dh > 0.0f ? static_cast<float>(vh) / dh : 1.0f;
    int32_t first = 0;
    int32_t firstVertex = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const int32_t count = static_cast<int32_t>(cmd.ElemCount);
            if (cmd.UserCallback == nullptr && count > 0) {
                const ImVec4& c = cmd.ClipRect;
                backend->SetScissor(static_cast<int32_t>(c.x * sx), static_cast<int32_t>(c.y * sy),
                                    static_cast<int32_t>(c.z * sx - c.x * sx), static_cast<int32_t>(c.w * sy - c.y * sy),
                                    vw, vh);
                buffer->Draw(firstVertex * kVertexBytes, first + static_cast<int32_t>(cmd.IdxOffset), count,
                             render::Primitive::Triangles);
            }
        }
        first += list->IdxBuffer.Size;
        firstVertex += list->VtxBuffer.Size;
    }

    state.blend = false;
    state.scissor = false;
    backend->SetRenderState(state);
}

void CreateResources() {
    render::RenderBackend* backend = render::Renderer::GetBackend();
    if (g_context == nullptr || backend == nullptr) return;
    ReleaseResources();
    const render::ShaderProgramDef& row = backend->GetShaderTable()[render::ProgramId::Gui];
    g_context->shader = backend->CreateShader(row.name, row.layout, row.vertexSource, row.fragmentSource);
    g_context->vertexBuffer = backend->CreateVertexBuffer(render::kVertexKindPTC);

    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    render::ImageBufferPtr image = render::image::CreateImage(width, height, 3, 0, false);
    if (pixels == nullptr || !image) return;
    for (int y = 0; y < height; ++y) {
        std::copy(pixels + static_cast<size_t>(y) * width * 4, pixels + static_cast<size_t>(y + 1) * width * 4,
                  image->Row(y));
    }
    render::image::PremultiplyAlphaInPlace(*image);
    // Rows of the buffer may be padded; the texture wants them packed.
    std::vector<uint8_t> packed(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        std::copy(image->Row(y), image->Row(y) + width * 4, packed.data() + static_cast<size_t>(y) * width * 4);
    }
    g_context->fontTexture = backend->CreateTexture(width, height, render::TextureFormat::RGBA, 0, false);
    if (g_context->fontTexture != nullptr) {
        g_context->fontTexture->Upload(packed.data());
        io.Fonts->SetTexID(g_context->fontTexture);
    }
}

void ReleaseResources() {
    if (g_context == nullptr) return;
    render::RenderBackend* backend = render::Renderer::GetBackend();
    if (backend != nullptr) {
        if (g_context->shader) backend->DestroyShader(g_context->shader);
        if (g_context->fontTexture) backend->DestroyTexture(g_context->fontTexture);
        if (g_context->vertexBuffer) backend->DestroyVertexBuffer(g_context->vertexBuffer);
    }
    g_context->shader = nullptr;
    g_context->fontTexture = nullptr;
    g_context->vertexBuffer = nullptr;
}

void ShowFrameTimes(float totalMs, float rendererMs, float jobSystemMs) {
    // Outside a GUI frame the GUI library has no window to add to.
    if (g_context == nullptr || !g_context->frameOpen) return;
    g_context->frameTimes.Draw(totalMs, rendererMs, jobSystemMs);
}

FrameTimes* GetFrameTimes() { return g_context ? &g_context->frameTimes : nullptr; }

void RegisterHotKey(int32_t keyCode, std::function<void()> function) {
    if (g_context == nullptr) return;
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

UI::~UI() { UnregisterPanel(this); }

void UI::Show() { RegisterPanel(this); }

void UI::Open() {
    if (!visible) {
        visible = true;
        Show();
    }
}

}  // namespace zavra::gui
