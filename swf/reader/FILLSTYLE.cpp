/*
 * Reads the fill and line styles of a shape, singly or as counted arrays. The array readers take a
 * count and then call the single-style reader until the count is met or the data ends. The shape
 * version is passed all the way down, since it decides the form of the count, the line fields and
 * the colours. Each reader leaves the stream where the next one starts, so the order of the reads
 * is the format itself.
 */
#include "swf/reader/FILLSTYLE.h"

#include "swf/stream/Stream.h"

#include <algorithm>

namespace xvg::swf {

namespace {

constexpr uint8_t kExtendedCount = 0xFF;

uint32_t ReadStyleCount(Stream& stream, bool extendedAllowed) {
    stream.Align();
    uint32_t count = stream.ReadUI8();
    // Where the extended form is not allowed, 0xFF is simply a count of 255 and no further bytes
    // are taken.
    if (extendedAllowed && count == kExtendedCount) count = stream.ReadUI16();
    return count;
}

// A style takes at least this many bytes of a file (a fill of unknown type
// its type byte only), so no array can hold more styles than that allows.
constexpr uint64_t kMinStyleBytes = 1;

template <typename Style, typename ReadOne>
std::vector<Style> ReadStyles(Stream& stream, uint32_t count, ReadOne readOne) {
    std::vector<Style> styles;
    // Reserved for the styles the remaining bytes can hold, so that the
    // array does not grow by doubling (which allocates the styles about
    // twice over).
    uint64_t room = count;
    // A count of 65535 with 40 bytes left reserves 40 styles.
    if (stream.HasLimit()) room = std::min<uint64_t>(room, (stream.GetLimit() - stream.GetConsumed()) / kMinStyleBytes);
    styles.reserve(static_cast<size_t>(room));
    for (uint32_t i = 0; i < count && !stream.IsExhausted(); ++i) styles.push_back(readOne());
    return styles;
}

}  // namespace

GRADIENT ReadGradient(Stream& stream, int32_t version, bool focal) {
    GRADIENT gradient;
    stream.Align();
    gradient.spreadMode = static_cast<uint8_t>(stream.ReadUB(2));
    gradient.interpolationMode = static_cast<uint8_t>(stream.ReadUB(2));
    gradient.count = static_cast<uint8_t>(stream.ReadUB(4));
    gradient.focal = focal;
    // On a short read the loop ends early, so `records` can hold fewer entries than `count`; code
    // that walks the gradient should go by the vector's size.
    for (int i = 0; i < gradient.count && !stream.HasShortRead(); ++i) {
        GRADRECORD record;
        record.ratio = stream.ReadUI8();
        record.color = ReadColor(stream, version);
        gradient.records.push_back(record);
    }
    if (focal) gradient.focalPoint = stream.ReadFixed8();
    return gradient;
}

FILLSTYLE ReadFillStyle(Stream& stream, int32_t version) {
    FILLSTYLE style;
    style.type = stream.ReadUI8();
    if (style.type == 0x00) {
        style.color = ReadColor(stream, version);
    } else if ((style.type & 0xFC) == 0x10) {
        style.matrix = ReadMatrix(stream);
        style.gradient = ReadGradient(stream, version, style.type == 0x13);
    } else if ((style.type & 0xFC) == 0x40) {
        style.bitmapId = stream.ReadUI16();
        style.matrix = ReadMatrix(stream);
    }
    return style;
}

LINESTYLE2 ReadLineStyle(Stream& stream, int32_t version) {
    LINESTYLE2 style;
    style.width = stream.ReadUI16();
    if (version >= 4) {
        stream.Align();
        style.startCapStyle = static_cast<uint8_t>(stream.ReadUB(2));
        style.joinStyle = static_cast<uint8_t>(stream.ReadUB(2));
        style.hasFill = stream.ReadUB(1) != 0;
        style.noHScale = stream.ReadUB(1) != 0;
        style.noVScale = stream.ReadUB(1) != 0;
        style.pixelHinting = stream.ReadUB(1) != 0;
        stream.ReadUB(5);  // reserved
        style.noClose = stream.ReadUB(1) != 0;
        style.endCapStyle = static_cast<uint8_t>(stream.ReadUB(2));
        if (style.joinStyle == 2) style.miterLimitFactor = stream.ReadUI16();
    }
    // `hasFill` can be set only by the version 4 branch above, which is why the fill is read with
    // a fixed version 4. Older versions always take the colour.
    if (style.hasFill)
        style.fillStyle = ReadFillStyle(stream, 4);
    else
        style.color = ReadColor(stream, version);
    return style;
}

std::vector<FILLSTYLE> ReadFillStyleArray(Stream& stream, int32_t version) {
    // Version 1 fill arrays have no extended count, while line arrays accept it in every version.
    const uint32_t count = ReadStyleCount(stream, version >= 2);
    return ReadStyles<FILLSTYLE>(stream, count, [&] { return ReadFillStyle(stream, version); });
}

std::vector<LINESTYLE2> ReadLineStyleArray(Stream& stream, int32_t version) {
    const uint32_t count = ReadStyleCount(stream, true);
    return ReadStyles<LINESTYLE2>(stream, count, [&] { return ReadLineStyle(stream, version); });
}

}  // namespace xvg::swf
