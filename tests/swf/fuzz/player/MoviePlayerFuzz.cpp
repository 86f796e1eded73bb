// Feeds arbitrary bytes, as a whole SWF file, through the movie player's
// reading and playing path: the definition built from the tags (shapes
// recorded, sprites and the main timeline turned into frames of display
// changes), then an instance that shows every frame twice over, measures
// its first-level children and displays each frame to a drawer that replays
// every shape and mask, as the bridge's drawer does. The bitmaps that
// fills name are read from their kept tags through the bitmap readers, as
// the drawer's decoder reads them. Edit texts, shown or masking, are laid
// out over their embedded font or a font of fixed advances; videos have
// their key frames and packets found for the frame a placement asks for.
//
// Built as every fuzz target is (cmake/ZavraFuzz.cmake; the README gives the
// commands), run for example with
//   build-fuzz/tests/swf/swf_player_fuzz -max_total_time=600 -timeout=10 CORPUS_FOLDER tests/swf/fuzz/player/seeds
// The seeds are SWF files: the player's test fixtures and files of public
// tools (written by the movie player tests when ZAVRA_WRITE_PLAYER_SEEDS
// names the seed folder). The saved crashes include files crafted to make
// the player work without end (written by the movie player tests when
// ZAVRA_WRITE_PLAYER_CRASHES names the crashes folder).
#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"
#include "swf/bitmap/LosslessBitmapStream.h"
#include "swf/player/EditText.h"
#include "swf/player/MovieDefinition.h"
#include "swf/player/MovieInstance.h"
#include "swf/shape/IShape.h"
#include "swf/stream/ZStreamReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace {

// Reads a kept bitmap as the drawer's decoder does, short of decoding the
// image data (at most 256 KiB of pixels).
size_t ReadBitmap(const xvg::player::MovieDefinition& definition, uint16_t id) {
    const xvg::player::BitmapTag* kept = definition.FindBitmap(id);
    if (kept == nullptr) return 0;
    xvg::player::BitmapBody body(*kept);
    if (auto* bits = dynamic_cast<const xvg::swf::DEFINEBITS*>(kept->tag.get()))
        return xvg::swf::ReadJPEGData(*bits, body.Window(), definition.GetJpegTables()).size();
    if (auto* jpeg = dynamic_cast<const xvg::swf::DEFINEBITSJPEG*>(kept->tag.get())) {
        const size_t image = xvg::swf::ReadImageData(*jpeg, body.Window()).size();
        return image + xvg::swf::ReadAlphaData(*jpeg, body.Window(), int64_t{kept->width} * kept->height).size();
    }
    if (auto* lossless = dynamic_cast<const xvg::swf::DEFINEBITSLOSSLESS*>(kept->tag.get())) {
        xvg::BufferedStreamReader compressed(&body.Window());
        xvg::ZStreamReader inflated(&compressed);
        xvg::swf::LosslessBitmapStream pixels(&inflated, lossless->width, lossless->height, lossless->format,
                                              lossless->hasAlpha, lossless->ColorCount());
        std::vector<uint8_t> block(4096);
        size_t total = 0;
        int32_t got = 0;
        while (total < (1u << 18) && (got = pixels.Read(block.data(), 4096)) > 0) total += static_cast<size_t>(got);
        return total;
    }
    return 0;
}

// Stands in for the drawer's face: every code point a glyph of its own.
class FixedFont final : public xvg::player::EditTextFont {
public:
    double Ascent() override { return 0.8; }
    double Descent() override { return 0.2; }
    void Shape(std::u32string_view run, std::vector<xvg::player::EditTextGlyph>& glyphs) override {
        glyphs.clear();
        for (size_t i = 0; i < run.size(); ++i) glyphs.push_back({static_cast<int32_t>(run[i] & 0xFF), static_cast<int32_t>(i), 0.5});
    }
};

class Replayer final : public xvg::IShape, public xvg::player::DisplayVisitor {
public:
    void DrawShape(const xvg::player::Character& shape, uint16_t ratio, const xvg::player::Affine&,
                   const zavra::ColorTransform&) override {
        ++events;
        if (shape.editText) LayOut(shape);
        if (shape.video) FindFrame(*shape.video, ratio);
        if (shape.morph) shape.morph->At(ratio).Replay(*this);
        else shape.shape.Replay(*this);
    }
    void PushMask(std::span<const xvg::player::MaskPart> parts) override {
        for (const xvg::player::MaskPart& part : parts) {
            ++events;
            if (part.text != nullptr) LayOut(*part.text);
            else part.shape->Replay(*this);
        }
    }

    // Each text once, as the drawer keeps its layout.
    void LayOut(const xvg::player::Character& text) {
        if (!text.editText || !laid.insert(&text).second) return;
        const xvg::swf::DEFINEFONT* embedded = xvg::player::EditTextEmbeddedFont(*text.editText->tag, *definition);
        xvg::player::EditTextLayout layout;
        if (embedded != nullptr) {
            xvg::player::EmbeddedEditTextFont font(*embedded);
            layout = xvg::player::LayOutEditText(*text.editText, font);
        } else {
            FixedFont font;
            layout = xvg::player::LayOutEditText(*text.editText, font);
        }
        // The pen position's bits: a position converted to an unsigned
        // integer is undefined when it is negative or beyond the type.
        for (const auto& glyph : layout.glyphs)
            sum += static_cast<uint32_t>(glyph.glyph) ^ static_cast<uint32_t>(std::bit_cast<uint64_t>(glyph.x));
        events += layout.glyphs.size();
    }

    // The way the stream's player walks back to a key frame.
    void FindFrame(const xvg::player::VideoStream& video, uint16_t number) {
        auto frame = video.frames.upper_bound(number);
        while (frame != video.frames.begin()) {
            --frame;
            sum += static_cast<uint32_t>(video.Packet(frame->second).second);
            ++events;
            if (video.IsKeyFrame(frame->first, frame->second)) break;
        }
    }
    void PopMask(std::span<const xvg::player::MaskPart>) override {}

    void BeginShape() override {}
    void BeginFills() override {}
    void BeginFillPath() override {}
    void SetFillStyle(const xvg::swf::FILLSTYLE* style) override {
        sum += style->type;
        // The drawer decodes each bitmap once.
        if (style->type >= 0x40 && style->type <= 0x43 && read.insert(style->bitmapId).second)
            sum += static_cast<uint32_t>(ReadBitmap(*definition, style->bitmapId));
    }
    void SetLineStyle(const xvg::swf::LINESTYLE2* style) override { sum += style->width; }
    void MoveTo(const int32_t* p) override {
        sum += static_cast<uint32_t>(p[0]);
        ++events;
    }
    void CurveTo(const int32_t* c, const int32_t* a) override {
        sum += static_cast<uint32_t>(c[1] ^ a[0]);
        ++events;
    }
    void LineTo(const int32_t* p) override {
        sum += static_cast<uint32_t>(p[1]);
        ++events;
    }
    void EndFillPath() override {}
    void EndFills() override {}
    void EndShape() override {}
    void EndLinePath() override {}

    const xvg::player::MovieDefinition* definition = nullptr;
    std::set<uint16_t> read;
    std::set<const xvg::player::Character*> laid;
    uint32_t sum = 0;
    // Shapes, mask parts, path segments, glyphs and video packets replayed.
    uint64_t events = 0;
};

// The work one input may cost, in display objects the player visits plus
// what the drawer replays. The player bounds each build and each Advance
// (kWorkBudget objects), not how many frames a file asks to be shown: under
// the sanitizers 200 frames at the full budget run past the fuzzer's
// timeout although each is quick. The frames stop once this much is done,
// so that a timeout means one build, Advance or Display that does not end.
constexpr uint64_t kInputWork = 4 * xvg::player::MovieInstance::kWorkBudget;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bad files log by design: printed, it would be megabytes a run.
    zavra::fuzz::SilenceLog();
    const std::vector<uint8_t> bytes(data, data + size);
    auto definition = std::make_shared<xvg::player::MovieDefinition>("fuzz.swf");
    definition->LoadBytes(bytes);
    if (definition->GetState() != xvg::player::MovieDefinition::State::Loaded) return 0;
    xvg::player::MovieInstance instance(definition);
    Replayer replayer;
    replayer.definition = definition.get();
    instance.SetMask({0, 100, 0, 100});
    // Frames are shown by time; without a rate, whole seconds move nothing.
    const float rate = std::max(definition->GetFrameRate(), 1.0f);
    const uint32_t frames = std::min<uint32_t>(2 * definition->GetFrameCount(), 200);
    uint64_t work = instance.GetLastWork();
    for (uint32_t i = 0; i < frames && work + replayer.events < kInputWork; ++i) {
        instance.Display(replayer);
        instance.GetChildren();
        instance.Advance(1.0 / rate);
        work += instance.GetLastWork();
    }
    instance.Advance(1e6);
    instance.Display(replayer);
    return static_cast<int>(replayer.sum & 0);
}
