#include "swf/font/DEFINEEDITTEXT.h"

#include "swf/stream/Stream.h"

#include <algorithm>

namespace xvg::swf {

namespace {

// A string that ends at its zero byte or at the tag's end.
std::string ReadBoundedString(Stream& body, const Tag& tag) {
    const int64_t left = std::max<int64_t>(0, tag.End() - body.Tell());
    return body.ReadString(static_cast<uint32_t>(std::min<int64_t>(left, UINT32_MAX)), 0);
}

}  // namespace

int DEFINEEDITTEXT::Parse(Stream* body) {
    characterId = body->ReadUI16();
    bounds = ReadRect(*body);
    body->Align();
    flags = body->ReadUI16();
    // The flags are two bytes in file order, not a little-endian number.
    flags = static_cast<uint16_t>((flags & 0xFF) << 8 | flags >> 8);
    if (Has(HasFont)) fontId = body->ReadUI16();
    if (Has(HasFontClass)) fontClass = ReadBoundedString(*body, *this);
    if (Has(HasFont) || Has(HasFontClass)) fontHeight = body->ReadUI16();
    if (Has(HasTextColor)) textColor = ReadRGBA(*body);
    if (Has(HasMaxLength)) maxLength = body->ReadUI16();
    if (Has(HasLayout)) {
        align = body->ReadUI8();
        leftMargin = body->ReadUI16();
        rightMargin = body->ReadUI16();
        indent = body->ReadUI16();
        leading = body->ReadSI16();
    }
    variableName = ReadBoundedString(*body, *this);
    if (Has(HasText)) initialText = ReadBoundedString(*body, *this);
    return 0;
}

}  // namespace xvg::swf
