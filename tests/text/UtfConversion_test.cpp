/*
 * Pins down how UTF-8 and UTF-32 are converted into each other, bad input included. Two tables fix
 * the result for chosen malformed and boundary inputs, and a last test runs the whole valid range
 * against iconv and back.
 */
#include "text/UtfConversion.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace zavra {
namespace utf_conversion_test {

TEST(UtfConversionTest, DecodesAndReplacesBadInput)
{
    struct Case {
        const char* name;
        std::string in;
        std::u32string out;
    };
    // A lead byte sets how many bytes are consumed, and a bad sequence becomes one U+FFFD, so C3
    // 41 loses its "A" while a stray 80 costs only itself. The "A" is written \x41 because a hex
    // escape would absorb a following letter A.
    const Case cases[] = {
        {"empty", "", U""},
        {"ascii", "abc", U"abc"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"overlong two", "\xC0\xAF", U"\uFFFD"},
        {"overlong three", "\xE0\x80\xAF", U"\uFFFD"},
        {"truncated three", "\xE2\x82", U"\uFFFD"},
        {"ascii then truncated", "a\xE2\x82", U"a\uFFFD"},
        {"truncated drops the rest", "\xF0\x9F\x98", U"\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
        {"bad continuation swallows ascii", "\xC3\x41", U"\uFFFD"},
        {"stray continuation", "\x80\x41", U"\uFFFD\x41"},
        {"bad middle byte", "\xE2\x41\x82", U"\uFFFD"},
        {"invalid lead bytes", "\xF8\xFF\x41", U"\uFFFD\uFFFD\x41"},
        {"four bytes past the range", "\xF4\x90\x80\x80", std::u32string(1, char32_t(0x110000))},
        {"nul kept", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToUtf32(c.in), c.out) << c.name;
}

TEST(UtfConversionTest, Encodes)
{
    struct Case {
        std::u32string in;
        std::string out;
    };
    // A lone surrogate is encoded as three bytes, while values above 0x10FFFF are dropped without
    // a replacement.
    const Case cases[] = {
        {U"A", "A"},
        {U"\u00E9", "\xC3\xA9"},
        {U"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u32string(1, char32_t(0xD800)), "\xED\xA0\x80"},
        {std::u32string(1, char32_t(0x110000)), ""},
        {std::u32string(U"a") + char32_t(0xFFFFFFFF) + U"b", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf32ToUtf8(c.in), c.out);
}

// Every scalar value against glibc's iconv, in both directions.
TEST(UtfConversionTest, AllScalarValuesMatchIconv)
{
    std::u32string all;
    for (char32_t c = 1; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all.push_back(c);

    // The bytes are taken straight from memory, so UTF-32LE matches only on a little-endian host.
    iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in(reinterpret_cast<const char*>(all.data()), all.size() * 4);
    // UTF-8 needs at most four bytes per code point, so the output cannot run out of room.
    std::vector<char> out(all.size() * 4);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    // iconv lowers outLeft as it writes, so the difference is the number of bytes produced.
    const std::string expected(out.data(), out.size() - outLeft);

    const std::string utf8 = Utf32ToUtf8(all);
    ASSERT_EQ(utf8, expected);
    ASSERT_EQ(Utf8ToUtf32(utf8), all);
}

}  // namespace utf_conversion_test
} // namespace zavra
