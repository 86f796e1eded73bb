/*
 * Compares stroke styles and moves them through a stream, fill first and then 24 bytes of width,
 * miter limit, cap and join, in the same order both ways.
 */
#include "render/shapes/StrokeStyle.h"

#include "foundation/Stream.h"
#include "render/shapes/CheckedReads.h"

namespace zavra::render {

StrokeStyle::StrokeStyle(const Color& color, double width_) : fill(color), width(width_) {}

bool StrokeStyle::operator==(const StrokeStyle& o) const
{
    return fill == o.fill && width == o.width && miterLimit == o.miterLimit && cap == o.cap && join == o.join;
}

void StrokeStyle::Serialize(Stream& stream) const
{
    fill.Serialize(stream);
    stream.WriteDouble(width);
    stream.WriteDouble(miterLimit);
    stream.WriteInt32(cap);
    stream.WriteInt32(join);
}

bool StrokeStyle::Deserialize(Stream& stream)
{
    // Read into a temporary, so a failed read leaves this style unchanged, although the stream may
    // already have advanced.
    StrokeStyle read;
    if (!read.fill.Deserialize(stream) || !ReadDoubles(stream, {&read.width, &read.miterLimit}) ||
        !ReadInt32Value(stream, read.cap) || !ReadInt32Value(stream, read.join))
        return false;
    *this = std::move(read);
    return true;
}

} // namespace zavra::render
