// Feeds arbitrary bytes, as a whole SWF file, through the movie player's
// reading and playing path: the definition built from the tags (shapes
// recorded, sprites and the main timeline turned into frames of display
// changes), then an instance that shows every frame twice over, measures
// its first-level children and displays each frame to a drawer that replays
// every shape and mask, as the bridge's drawer does.
//
// Built as every fuzz target is (cmake/ZavraFuzz.cmake; the README gives the
// commands), run for example with
//   build-fuzz/tests/swf/swf_player_fuzz -max_total_time=600 -timeout=10 CORPUS_FOLDER tests/swf/fuzz/player/seeds
// The seeds are SWF files: the player's test fixtures and files of public
// tools (written by the movie player tests when ZAVRA_WRITE_PLAYER_SEEDS
// names the seed folder).
#include "swf/player/MovieDefinition.h"
#include "swf/player/MovieInstance.h"
#include "swf/shape/IShape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

class Replayer final : public xvg::IShape, public xvg::player::DisplayVisitor {
public:
    void DrawShape(const xvg::player::Character& shape, const xvg::player::Affine&, const zavra::ColorTransform&) override {
        shape.shape.Replay(*this);
    }
    void PushMask(std::span<const xvg::player::MaskPart> parts) override {
        for (const xvg::player::MaskPart& part : parts) part.shape->Replay(*this);
    }
    void PopMask(std::span<const xvg::player::MaskPart>) override {}

    void BeginShape() override {}
    void BeginFills() override {}
    void BeginFillPath() override {}
    void SetFillStyle(const xvg::swf::FILLSTYLE* style) override { sum += style->type; }
    void SetLineStyle(const xvg::swf::LINESTYLE2* style) override { sum += style->width; }
    void MoveTo(const int32_t* p) override { sum += static_cast<uint32_t>(p[0]); }
    void CurveTo(const int32_t* c, const int32_t* a) override { sum += static_cast<uint32_t>(c[1] ^ a[0]); }
    void LineTo(const int32_t* p) override { sum += static_cast<uint32_t>(p[1]); }
    void EndFillPath() override {}
    void EndFills() override {}
    void EndShape() override {}
    void EndLinePath() override {}

    uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    auto definition = std::make_shared<xvg::player::MovieDefinition>("fuzz.swf");
    definition->LoadBytes(bytes);
    if (definition->GetState() != xvg::player::MovieDefinition::State::Loaded) return 0;
    xvg::player::MovieInstance instance(definition);
    Replayer replayer;
    instance.SetMask({0, 100, 0, 100});
    // Frames are shown by time; without a rate, whole seconds move nothing.
    const float rate = std::max(definition->GetFrameRate(), 1.0f);
    const uint32_t frames = std::min<uint32_t>(2 * definition->GetFrameCount(), 200);
    for (uint32_t i = 0; i < frames; ++i) {
        instance.Display(replayer);
        instance.GetChildren();
        instance.Advance(1.0 / rate);
    }
    instance.Advance(1e6);
    instance.Display(replayer);
    return static_cast<int>(replayer.sum & 0);
}
