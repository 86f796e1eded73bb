/*
 * Converts text between UTF-8 bytes and UTF-32 code points without throwing on bad input. Decoding
 * reads a lead byte for the sequence length, checks that enough bytes remain, and then assembles
 * the payload bits; encoding picks the byte count from the code point's size.
 */
#include "text/UtfConversion.h"

#include <cstdint>

namespace zavra {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length announced by a lead byte, 0 for a byte that cannot start a sequence.
size_t SequenceLength(uint8_t b)
{
    if (b < 0x80)
        return 1;
    // The mask keeps the length marker and drops the payload: 0xC3 & 0xE0 is 0xC0, so two bytes.
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    // Reached by continuation bytes, 0x80 to 0xBF, and by 0xF8 and above.
    return 0;
}

bool IsContinuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

// The caller must have made sure that length is 1 to 4 and that so many bytes can be read.
char32_t Decode(const uint8_t* s, size_t length)
{
    for (size_t i = 1; i < length; ++i)
        if (!IsContinuation(s[i]))
            return kReplacement;
    switch (length) {
    case 1:
        return s[0];
    case 2: {
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        const char32_t c = (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        // A value that fits one byte is an overlong form: C0 80 would otherwise decode to zero.
        return c < 0x80 ? kReplacement : c;
    }
    case 3: {
        const char32_t c = (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        // E2 82 AC gives 0x20AC, while ED A0 80 gives the surrogate 0xD800 and is replaced.
        return (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) ? kReplacement : c;
    }
    default:
        return (char32_t(s[0] & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6) |
               (s[3] & 0x3F);
    }
}

} // namespace

std::u32string Utf8ToUtf32(const std::string& utf8)
{
    std::u32string out;
    // Enough for any input, as a code point uses up at least one byte.
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t length = SequenceLength(bytes[i]);
        if (length == 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // i is below the size here, so the subtraction cannot wrap.
        if (utf8.size() - i < length) {
            out.push_back(kReplacement);
            break;
        }
        out.push_back(Decode(bytes + i, length));
        i += length;
    }
    return out;
}

std::string Utf32ToUtf8(const std::u32string& utf32)
{
    std::string out;
    out.reserve(utf32.size());
    for (const char32_t c : utf32) {
        if (c <= 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (c <= 0x7FF) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0xFFFF) {
            // 0x20AC splits into 2, 0x02 and 0x2C, which become E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace zavra
