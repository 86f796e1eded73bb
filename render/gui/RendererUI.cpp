/*
 * Builds the renderer's debug window from a row of section methods that run in a fixed order
 * between ImGui's Begin and End. Checkboxes and the text mode buttons write straight into the
 * renderer's own fields, so there is no separate apply step. Counters are read from the renderer's
 * frame statistics, while back end and cache figures come from Renderer's static getters and are
 * left out when those return null. The image level section also keeps state of its own: four rings
 * that share one write position and gain a sample only in frames where that section is open.
 */
#include "render/gui/RendererUI.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "render/FrameStats.h"
#include "render/Renderer.h"

namespace zavra::render {

namespace {

const ImVec4 kGreen(0.0f, 1.0f, 0.0f, 1.0f);

void Value(const char* label, int value) { ImGui::Text("%s: %d", label, value); }

// Fills one row of a two-column layout. The second NextColumn wraps back to the first column, so
// the caller must have set Columns(2) before and must return to Columns(1) after the last row.
void Pair(const char* label, int value) {
    ImGui::Text("%s", label);
    ImGui::NextColumn();
    ImGui::Text("%i", value);
    ImGui::NextColumn();
}

// Works for any cache list with these five calls. The child name must differ between blocks: it is
// the ImGui ID that keeps their two "Flush" buttons apart.
template <typename Lru>
void CacheBlock(const char* heading, const char* child, Lru& lru) {
    ImGui::TextColored(kGreen, "%s", heading);
    ImGui::BeginChild(child, ImVec2(0.0f, 70.0f));
    const auto used = static_cast<int32_t>(lru.GetUsed());
    const auto capacity = static_cast<int32_t>(lru.GetCapacity());
    const int32_t capacityKb = capacity / 1024;
    // Computed in KB so that the product with 100 stays within 32 bits. With 64 MB used of 256 MB,
    // 65536 * 100 / 262144 gives 25, whereas 64 MB in bytes times 100 would overflow. A capacity
    // below 1 KB shows 0 instead of dividing by zero.
    const int32_t percent = capacityKb != 0 ? (used / 1024) * 100 / capacityKb : 0;
    ImGui::Text("Usage:");
    ImGui::SameLine();
    ImGui::Text("%i%% (%i of %i MB)", percent, used >> 20, capacity >> 20);
    const int32_t requests = lru.GetRequests();
    ImGui::Text("Hit ratio:");
    ImGui::SameLine();
    // Whole percent, rounded down: 45 hits in 60 requests give 75. Without requests it shows 0.
    ImGui::Text("%i%%", requests != 0 ? lru.GetHits() * 100 / requests : 0);
    // The figures above were already written for this frame, so the effect of a flush shows in the
    // next one.
    if (ImGui::Button("Flush")) lru.Clear();
    ImGui::EndChild();
}

}  // namespace

void RendererUI::ImageLatency(const FrameStats& stats, int32_t& maxLatency, int32_t& averageLatency) {
    // Images beyond the slot count have no latency entry, so they are left out of both results.
    const uint32_t m = std::min<uint32_t>(stats.visibleImages, kImageLatencySlots);
    maxLatency = 0;
    averageLatency = 0;
    if (m == 0) return;
    uint64_t sum = 0;
    uint32_t most = 0;
    for (uint32_t i = 0; i < m; ++i) {
        sum += stats.imageLevelLatency[i];
        most = std::max(most, stats.imageLevelLatency[i]);
    }
    maxLatency = static_cast<int32_t>(most);
    // The cast drops the fraction: latencies 1, 2 and 2 average 1.67 and report 1.
    averageLatency = static_cast<int32_t>(static_cast<float>(sum) / static_cast<float>(m));
}

void RendererUI::Draw() {
    // Begin returns false when the window is collapsed, yet ImGui requires End in either case.
    // Passing visible adds a close button that clears it, after which gui::NewFrame no longer
    // draws this panel.
    if (!ImGui::Begin("Renderer", &visible)) {
        ImGui::End();
        return;
    }
    DrawRenderObjects();
    DrawFrameStatistics();
    DrawCacheStatus();
    DrawModes();
    DrawImageLevels();
    DrawOptions();
    DrawBenchmarks();
    ImGui::End();
}

void RendererUI::DrawRenderObjects() {
    if (!ImGui::CollapsingHeader("Render objects")) return;
    ImGui::Checkbox("Background", &renderer_.enableBackground);
    ImGui::Checkbox("Vector entities", &renderer_.enableVectorEntities);
    ImGui::Checkbox("Image entites", &renderer_.enableImageEntities);
    ImGui::Checkbox("Text entites", &renderer_.enableTextEntities);
    ImGui::Checkbox("SWF entities", &renderer_.enableSWFEntities);
}

void RendererUI::DrawFrameStatistics() {
    if (!ImGui::CollapsingHeader("Frame statistics")) return;
    const FrameStats& s = *renderer_.GetStats();
    ImGui::Indent(8.0f);
    ImGui::TextColored(kGreen, "VIEW OBJECTS");
    Value("Visible entities", static_cast<int>(s.visibleEntities));
    ImGui::Columns(2, "visible", false);
    Pair("Vector:", static_cast<int>(s.visibleCanvas));
    Pair("Image:", static_cast<int>(s.visibleImages));
    Pair("Text:", static_cast<int>(s.visibleTexts));
    Pair("SWF:", static_cast<int>(s.visibleSWFs));
    Pair("XVG:", static_cast<int>(s.visibleXVGs));
    ImGui::Columns(1);
    // The total is the sum of the three reasons listed below it, so a new reason must be added in
    // both places.
    Value("Culled entities", static_cast<int>(s.culledByTree + s.culledByAlpha + s.culledBySize));
    ImGui::Columns(2, "culled", false);
    Pair("By tree:", static_cast<int>(s.culledByTree));
    Pair("By alpha:", static_cast<int>(s.culledByAlpha));
    Pair("By size:", static_cast<int>(s.culledBySize));
    ImGui::Columns(1);
    ImGui::TextColored(kGreen, "\nRENDER ELEMENTS");
    Value("Entity shapes:", static_cast<int>(s.entityShapes));
    Value("Vector glyphs:", static_cast<int>(s.vectorGlyphs));
    Value("Bitmap glyphs:", static_cast<int>(s.bitmapGlyphs));
    Value("Image tiles:", static_cast<int>(s.imageTiles));
    if (RenderBackend* backend = Renderer::GetBackend()) {
        const BackendCounters& c = backend->GetCounters();
        ImGui::TextColored(kGreen, "\nBACKEND");
        Value("Draw elements:", c.drawElements);
        Value("Triangles:", c.triangles);
        Value("Lines:", c.lines);
        Value("Textures:", c.textureBinds);
        Value("State changes:", c.stateChanges);
    }
    ImGui::Unindent(8.0f);
}

void RendererUI::DrawCacheStatus() {
    if (!ImGui::CollapsingHeader("Cache status")) return;
    if (TextureCache* textures = Renderer::GetTextureCache()) CacheBlock("TEXTURE CACHE", "textures", textures->lru);
    if (VertexBufferCache* buffers = Renderer::GetVertexBufferCache()) {
        CacheBlock("\nVERTEX CACHE", "vertices", buffers->lru);
    }
}

void RendererUI::DrawModes() {
    if (ImGui::CollapsingHeader("Text")) {
        ImGui::Text("Rendering mode:");
        ImGui::RadioButton("Auto", &renderer_.textRenderingMode, 0);
        ImGui::RadioButton("Vector", &renderer_.textRenderingMode, 1);
        ImGui::RadioButton("Bitmap", &renderer_.textRenderingMode, 2);
    }
    if (ImGui::CollapsingHeader("SWF")) {
        // Shown from the renderer's mode; the choice is not stored back.
        int mode = renderer_.swfRenderingMode;
        ImGui::Text("Rendering mode:");
        // The part after ## is not displayed but makes the ID differ from the "Auto" button of the
        // text section in the same window.
        ImGui::RadioButton("Auto##swf", &mode, 0);
        ImGui::RadioButton("Scaleform", &mode, 1);
        ImGui::RadioButton("XVG", &mode, 2);
    }
}

void RendererUI::DrawImageLevels() {
    if (!ImGui::CollapsingHeader("Image LODs")) return;
    const FrameStats& s = *renderer_.GetStats();
    int32_t most = 0, average = 0;
    ImageLatency(s, most, average);
    // The four rings are written at the same slot before the offset moves on. Afterwards
    // historyOffset_ names the oldest sample: a write to slot 99 wraps it to 0, where the plot
    // then starts reading.
    averageLatency_[static_cast<size_t>(historyOffset_)] = static_cast<float>(average);
    maxLatency_[static_cast<size_t>(historyOffset_)] = static_cast<float>(most);
    totalImages_[static_cast<size_t>(historyOffset_)] = static_cast<float>(s.visibleImages);
    missingLevels_[static_cast<size_t>(historyOffset_)] = static_cast<float>(s.missingImageLevels);
    historyOffset_ = (historyOffset_ + 1) % kHistory;

    const ImVec2 size(200.0f, 100.0f);
    // Taken before PlotLines moves the cursor, since the grid and the overlay lines are placed
    // relative to the plot's top left corner.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::PushStyleColor(ImGuiCol_PlotLines, ImVec4(0, 1, 1, 1));
    ImGui::PlotLines("##average", averageLatency_.data(), kHistory, historyOffset_, "Image LODs", 0.0f, 100.0f, size);
    ImGui::PopStyleColor();
    struct Ring {
        const std::array<float, kHistory>* values;
        ImVec4 colour;
    };
    // PlotLines draws a single series, so the other three rings are drawn by hand over the same
    // area and on the same 0 to 100 scale.
    const Ring overlays[] = {{&maxLatency_, ImVec4(1, 0, 0, 1)},
                             {&totalImages_, ImVec4(1, 1, 1, 1)},
                             {&missingLevels_, ImVec4(1, 1, 0, 1)}};
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 grid = ImGui::GetColorU32(ImVec4(0.35f, 0.35f, 0.35f, 1.0f));
    for (int i = 1; i < 10; ++i) {
        const float x = origin.x + size.x * 0.1f * static_cast<float>(i);
        draw->AddLine(ImVec2(x, origin.y), ImVec2(x, origin.y + size.y), grid);
    }
    for (int v = 20; v < 100; v += 20) {
        // Screen y grows downwards, hence the flip: value 20 lies 80 units below the top of the
        // 100 unit high plot.
        const float y = origin.y + size.y * (1.0f - static_cast<float>(v) / 100.0f);
        draw->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + size.x, y), grid);
    }
    for (const Ring& ring : overlays) {
        const ImU32 colour = ImGui::GetColorU32(ring.colour);
        // Starts at 1 because each segment joins a sample to the one before it. Sample 0 is the
        // oldest and sits on the left edge, sample 99 on the right edge.
        for (int i = 1; i < kHistory; ++i) {
            const auto at = [&](int k) {
                const float value = (*ring.values)[static_cast<size_t>((historyOffset_ + k) % kHistory)];
                // Keeps the line inside the plot: a value of 250 is drawn along the top edge.
                const float t = std::clamp(value / 100.0f, 0.0f, 1.0f);
                return ImVec2(origin.x + size.x * static_cast<float>(k) / (kHistory - 1), origin.y + size.y * (1.0f - t));
            };
            draw->AddLine(at(i - 1), at(i), colour);
        }
    }
    // Puts the legend to the right of the plot; its text colours match the lines, so the two must
    // be changed together.
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::TextColored(ImVec4(1, 1, 1, 1), "Total images: %d", static_cast<int>(s.visibleImages));
    ImGui::TextColored(ImVec4(1, 1, 0, 1), "Missing image LODs: %d", static_cast<int>(s.missingImageLevels));
    ImGui::TextColored(ImVec4(1, 0, 0, 1), "Max latency (frames): %d", most);
    ImGui::TextColored(ImVec4(0, 1, 1, 1), "Average latency (frames): %d", average);
    ImGui::EndGroup();
}

void RendererUI::DrawOptions() {
    if (ImGui::CollapsingHeader("Rendering options")) {
        ImGui::Checkbox("Skip scene rendering", &renderer_.skipSceneRendering);
        ImGui::Checkbox("Disable view culling", &renderer_.disableViewCulling);
        ImGui::Checkbox("Don't issue draw commands", &renderer_.skipDrawCommands);
        ImGui::Checkbox("Stream solid fills", &renderer_.streamSolidFills);
        ImGui::Checkbox("Merge draw commands", &renderer_.mergeDrawCommands);
    }
    if (ImGui::CollapsingHeader("Trace")) {
        ImGui::InputText("label", label_, sizeof(label_));
        if (ImGui::Button("Mark frame")) {
            // The label is stored before the request is raised, so a raised request has its label
            // in place.
            renderer_.markFrameLabel = label_;
            renderer_.markFrameRequested = true;
        }
    }
}

void RendererUI::DrawBenchmarks() {
    if (!ImGui::CollapsingHeader("Benchmarks")) return;
    // The benchmark is a panel of its own. Opened for the first time, it is not in the list that
    // gui::NewFrame is running over, so it first draws in the next GUI frame.
    if (ImGui::Button("Texture uploads")) benchmark_.Open();
}

}  // namespace zavra::render
