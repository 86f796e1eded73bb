#include "swf/reader/FILTER.h"

#include "swf/stream/Stream.h"

#include <algorithm>

namespace xvg::swf {

namespace {

// The run of fixed-point fields that the shadow, bevel and gradient filters share.
void ReadBlurAngleDistanceStrength(Stream& s, float& blurX, float& blurY, float& angle, float& distance,
                                   float& strength) {
    blurX = s.ReadFixed();
    blurY = s.ReadFixed();
    angle = s.ReadFixed();
    distance = s.ReadFixed();
    strength = s.ReadFixed8();
}

std::unique_ptr<FILTER> ReadDropShadow(Stream& s) {
    auto f = std::make_unique<DROPSHADOWFILTER>();
    f->color = ReadRGBA(s);
    ReadBlurAngleDistanceStrength(s, f->blurX, f->blurY, f->angle, f->distance, f->strength);
    f->innerShadow = s.ReadUB(1) != 0;
    f->knockout = s.ReadUB(1) != 0;
    f->compositeSource = s.ReadUB(1) != 0;
    f->passes = static_cast<uint8_t>(s.ReadUB(5));
    return f;
}

std::unique_ptr<FILTER> ReadBlur(Stream& s) {
    auto f = std::make_unique<BLURFILTER>();
    f->blurX = s.ReadFixed();
    f->blurY = s.ReadFixed();
    f->passes = static_cast<uint8_t>(s.ReadUB(5));
    s.ReadUB(3);  // reserved
    return f;
}

std::unique_ptr<FILTER> ReadGlow(Stream& s) {
    auto f = std::make_unique<GLOWFILTER>();
    f->color = ReadRGBA(s);
    f->blurX = s.ReadFixed();
    f->blurY = s.ReadFixed();
    f->strength = s.ReadFixed8();
    f->innerGlow = s.ReadUB(1) != 0;
    f->knockout = s.ReadUB(1) != 0;
    f->compositeSource = s.ReadUB(1) != 0;
    f->passes = static_cast<uint8_t>(s.ReadUB(5));
    return f;
}

std::unique_ptr<FILTER> ReadBevel(Stream& s) {
    auto f = std::make_unique<BEVELFILTER>();
    f->shadowColor = ReadRGBA(s);
    f->highlightColor = ReadRGBA(s);
    ReadBlurAngleDistanceStrength(s, f->blurX, f->blurY, f->angle, f->distance, f->strength);
    f->innerShadow = s.ReadUB(1) != 0;
    f->knockout = s.ReadUB(1) != 0;
    f->compositeSource = s.ReadUB(1) != 0;
    f->onTop = s.ReadUB(1) != 0;
    f->passes = static_cast<uint8_t>(s.ReadUB(4));
    return f;
}

// How many records of at least `minBytes` bytes the window can still hold
// (no limit for an unlimited window): what a count from the file may reserve.
size_t Room(const Stream& s, uint32_t count, uint64_t minBytes) {
    if (!s.HasLimit()) return count;
    const uint64_t left = s.GetLimit() > s.GetConsumed() ? s.GetLimit() - s.GetConsumed() : 0;
    return static_cast<size_t>(std::min<uint64_t>(count, left / minBytes));
}

void ReadGradientFilterBody(Stream& s, GRADIENTGLOWFILTER& f) {
    f.numColors = s.ReadUI8();
    // The lists stop where the data does, so that a count byte cannot make
    // the reader allocate for colours that are not there.
    f.colors.reserve(Room(s, f.numColors, 4));
    for (int i = 0; i < f.numColors && !s.HasShortRead(); ++i) f.colors.push_back(ReadRGBA(s));
    f.ratios.reserve(Room(s, f.numColors, 1));
    for (int i = 0; i < f.numColors && !s.HasShortRead(); ++i) f.ratios.push_back(s.ReadUI8());
    ReadBlurAngleDistanceStrength(s, f.blurX, f.blurY, f.angle, f.distance, f.strength);
    f.innerShadow = s.ReadUB(1) != 0;
    f.knockout = s.ReadUB(1) != 0;
    f.compositeSource = s.ReadUB(1) != 0;
    f.onTop = s.ReadUB(1) != 0;
    f.passes = static_cast<uint8_t>(s.ReadUB(4));
}

std::unique_ptr<FILTER> ReadConvolution(Stream& s) {
    auto f = std::make_unique<CONVOLUTIONFILTER>();
    f->matrixX = s.ReadUI8();
    f->matrixY = s.ReadUI8();
    f->divisor = s.ReadFloat();
    f->bias = s.ReadFloat();
    // Up to 255 x 255 values: stop where the bytes stop instead of
    // allocating what the two count bytes promise.
    const int32_t cells = f->matrixX * f->matrixY;
    for (int32_t i = 0; i < cells && !s.IsExhausted(); ++i) f->matrix.push_back(s.ReadFloat());
    f->defaultColor = ReadRGBA(s);
    s.ReadUB(6);  // reserved
    f->clamp = s.ReadUB(1) != 0;
    f->preserveAlpha = s.ReadUB(1) != 0;
    return f;
}

std::unique_ptr<FILTER> ReadColorMatrix(Stream& s) {
    auto f = std::make_unique<COLORMATRIXFILTER>();
    s.Align();
    s.Read(f->matrix, static_cast<int32_t>(sizeof f->matrix));
    return f;
}

}  // namespace

std::unique_ptr<FILTER> ReadFilter(Stream& stream) {
    switch (stream.ReadUI8()) {
        case 0: return ReadDropShadow(stream);
        case 1: return ReadBlur(stream);
        case 2: return ReadGlow(stream);
        case 3: return ReadBevel(stream);
        case 4: {
            auto f = std::make_unique<GRADIENTGLOWFILTER>();
            ReadGradientFilterBody(stream, *f);
            return f;
        }
        case 5: return ReadConvolution(stream);
        case 6: return ReadColorMatrix(stream);
        case 7: {
            auto f = std::make_unique<GRADIENTBEVELFILTER>();
            ReadGradientFilterBody(stream, *f);
            return f;
        }
        default: return nullptr;
    }
}

std::vector<std::unique_ptr<FILTER>> ReadFilterList(Stream& stream) {
    const uint8_t count = stream.ReadUI8();
    std::vector<std::unique_ptr<FILTER>> filters;
    // A filter takes at least its id byte; the list ends where the data
    // does, however many filters the count promised.
    filters.reserve(Room(stream, count, 1));
    for (int i = 0; i < count && !stream.HasShortRead(); ++i) filters.push_back(ReadFilter(stream));
    return filters;
}

}  // namespace xvg::swf
