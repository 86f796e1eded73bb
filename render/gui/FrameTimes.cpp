/*
 * Keeps recent frame timings in rings and draws them as a plot beside a column of figures. Draw
 * adds the new sample first, so plot, means and button colour already include the current frame.
 * The three rings share one write slot and one running count, which keeps their samples aligned by
 * frame. Pausing stops both, so the whole window freezes while it continues to be drawn.
 */
#include "render/gui/FrameTimes.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace zavra::gui {

namespace {

constexpr const char* kWindowTitle = "Frame times";
constexpr const char* kPlotTitle = "Frame times (ms)";
constexpr float kGridFraction = 0.1f;
constexpr float kGridStepMs = 5.0f;
constexpr float kButtonWidth = 125.0f;
constexpr float kButtonHeight = 40.0f;
const ImVec4 kGrid(0.35f, 0.35f, 0.35f, 1.0f);
const ImVec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ImVec4 kSeriesColours[FrameTimes::SeriesCount] = {
    ImVec4(0.0f, 1.0f, 1.0f, 1.0f),  // total: cyan
    ImVec4(1.0f, 0.0f, 0.0f, 1.0f),  // renderer: red
    ImVec4(0.0f, 1.0f, 0.0f, 1.0f),  // job system: green
};

// Maps 0 ms to the bottom edge and 50 ms to the top, since screen y grows downwards. In a plot 200
// high, 10 ms gives t = 0.2 and lies 160 below the top; values outside the range are held at the
// edges.
float PlotY(const FrameTimes::Rect& plot, float ms) {
    const float t = std::clamp(ms / FrameTimes::kPlotMaxMs, 0.0f, 1.0f);
    return plot.y + plot.height * (1.0f - t);
}

}  // namespace

void FrameTimes::AddSample(float totalMs, float rendererMs, float jobSystemMs) {
    if (paused) return;
    const auto slot = static_cast<size_t>(next_);
    rings_[Total][slot] = totalMs;
    rings_[Renderer][slot] = rendererMs;
    rings_[JobSystem][slot] = jobSystemMs;
    // Once the rings are full, this slot holds the oldest sample, which the next one overwrites.
    next_ = (next_ + 1) % kSamples;
    ++count_;
}

std::vector<float> FrameTimes::GetSamples(Series series) const {
    // count_ goes on growing after the rings are full, so it is capped at the ring size.
    const auto held = static_cast<int32_t>(std::min<int64_t>(count_, kSamples));
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(held));
    const auto& ring = rings_[static_cast<size_t>(series)];
    for (int32_t age = held; age >= 1; --age) {
        // Adding kSamples keeps the index from going negative: with next_ at 3, an age of 5 gives
        // (3 - 5 + 100) % 100 = 98.
        samples.push_back(ring[static_cast<size_t>((next_ - age + kSamples) % kSamples)]);
    }
    return samples;
}

float FrameTimes::GetMean(Series series) const {
    // Early on, the mean covers only the samples taken so far, so unwritten zero slots do not pull
    // it down.
    const auto n = static_cast<int32_t>(std::min<int64_t>(count_, kMeanWindow));
    if (n == 0) return 0.0f;
    const auto& ring = rings_[static_cast<size_t>(series)];
    float sum = 0.0f;
    for (int32_t age = 1; age <= n; ++age) sum += ring[static_cast<size_t>((next_ - age + kSamples) % kSamples)];
    return sum / static_cast<float>(n);
}

int32_t FrameTimes::GetFps() const {
    const float mean = GetMean(Total);
    // A zero or negative mean has no frame rate; the truncation of an
    // infinite quotient would be undefined.
    if (!(mean > 0.0f)) return 0;
    const float fps = 1000.0f / mean;
    // As a float the limit rounds to 2^31, so every quotient reaching the cast fits. A mean of 16
    // ms gives 62.5, cut to 62.
    return fps >= 2147483647.0f ? 2147483647 : static_cast<int32_t>(fps);
}

FrameTimes::Colour FrameTimes::GetButtonColour() const {
    if (!smoothness) return {0.5f, 0.5f, 0.5f, 1.0f};
    // The parity flips with each accepted sample, so the colour holds still while paused.
    return (count_ & 1) != 0 ? Colour{1.0f, 0.0f, 0.0f, 1.0f} : Colour{0.0f, 1.0f, 1.0f, 1.0f};
}

void FrameTimes::Draw(float totalMs, float rendererMs, float jobSystemMs) {
    AddSample(totalMs, rendererMs, jobSystemMs);
    ImGui::Begin(kWindowTitle);
    DrawPlot();
    ImGui::SameLine();
    DrawFigures();
    ImGui::End();
}

void FrameTimes::DrawPlot() {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    plot_ = {origin.x, origin.y, kPlotWidth, kPlotHeight};
    const ImVec2 end(origin.x + kPlotWidth, origin.y + kPlotHeight);
    // Draw list calls do not move the layout cursor; this item reserves the plot's area so the
    // figures land beside it.
    ImGui::Dummy(ImVec2(kPlotWidth, kPlotHeight));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, end, ImGui::GetColorU32(ImGuiCol_FrameBg));

    const ImU32 grid = ImGui::GetColorU32(kGrid);
    const auto columns = static_cast<int>(std::lround(1.0f / kGridFraction));
    for (int i = 1; i < columns; ++i) {
        const float x = origin.x + kPlotWidth * kGridFraction * static_cast<float>(i);
        draw->AddLine(ImVec2(x, origin.y), ImVec2(x, end.y), grid);
    }
    for (float ms = kGridStepMs; ms < kPlotMaxMs; ms += kGridStepMs) {
        const float y = PlotY(plot_, ms);
        draw->AddLine(ImVec2(origin.x, y), ImVec2(end.x, y), grid);
    }
    const float frameY = PlotY(plot_, kFramePeriodMs);
    draw->AddLine(ImVec2(origin.x, frameY), ImVec2(end.x, frameY), ImGui::GetColorU32(kWhite));

    // The newest sample sits at the right edge.
    for (int32_t series = 0; series < SeriesCount; ++series) {
        const std::vector<float> samples = GetSamples(static_cast<Series>(series));
        const ImU32 colour = ImGui::GetColorU32(kSeriesColours[series]);
        // Right-aligns a ring that is not yet full: with 40 samples the first takes position 60 of
        // 0 to 99, about 182 points in, and the last lands at 300.
        const int32_t first = kSamples - static_cast<int32_t>(samples.size());
        const auto at = [&](size_t k) {
            const float x = origin.x + kPlotWidth * static_cast<float>(first + static_cast<int32_t>(k)) /
                                           static_cast<float>(kSamples - 1);
            return ImVec2(x, PlotY(plot_, samples[k]));
        };
        // Starting at 1 draws nothing for fewer than two samples, which have no segment to join.
        for (size_t k = 1; k < samples.size(); ++k) draw->AddLine(at(k - 1), at(k), colour);
    }

    const ImVec2 title = ImGui::CalcTextSize(kPlotTitle);
    // Drawn last so that the centred title lies over the grid and curves.
    draw->AddText(ImVec2(origin.x + (kPlotWidth - title.x) * 0.5f, origin.y + ImGui::GetStyle().FramePadding.y),
                  ImGui::GetColorU32(ImGuiCol_Text), kPlotTitle);
}

void FrameTimes::DrawFigures() {
    ImGui::BeginGroup();
    ImGui::Text("Frame Times (ms):");
    ImGui::Text(" Total: %.3f", static_cast<double>(GetMean(Total)));
    ImGui::Text(" Renderer: %.3f", static_cast<double>(GetMean(Renderer)));
    ImGui::Text(" Job system: %.3f", static_cast<double>(GetMean(JobSystem)));
    ImGui::Text("FPS: %d", GetFps());
    ImGui::Checkbox("Pause", &paused);
    const Colour c = GetButtonColour();
    const ImVec4 colour(c.r, c.g, c.b, c.a);
    // All three button states get the same colour, so hovering or pressing does not disturb the
    // alternation. The pop below must match these three pushes.
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour);
    // The label changes with the state; the id after ### keeps the button
    // the same widget.
    const char* label = smoothness ? "smoothness (on)###smoothness" : "smoothness (off)###smoothness";
    // The colour and label were chosen before this click, so the change shows from the next frame.
    if (ImGui::Button(label, ImVec2(kButtonWidth, kButtonHeight))) smoothness = !smoothness;
    ImGui::PopStyleColor(3);
    ImGui::EndGroup();
}

}  // namespace zavra::gui
