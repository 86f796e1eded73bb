// The locale-free number reading against the C library's own formatted
// input (sscanf in the "C" locale) as the outside oracle, and the values
// where the two part on purpose (non-finite numbers, overflow).

#include "zdom2/xml/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace zdom2 {
namespace number_text_test {

const char* const kNumberTexts[] = {
    "0", "1.5", "1.5px", " \t\n2.5e1xyz", "-700", "+3", "12.7", ".5", "5.", "-.25e-2", "1e5", "1E+5",
    "0x1.8p1", "0X10", "0x", "-0", "00012", "3 4", "1e", "1e+", "7f", "0.1", "123456789.123456789",
    "2.2250738585072014e-308", "1.7976931348623157e308", "4e-320", "px", "", " ", "-", "+", "e5", ".", "--1", "+-1",
};

// Each text read by `read` and by sscanf with `format`: both read a number
// or neither does, and then the same one.
template <typename T, typename Read>
void ExpectSameAsScanf(const char* format, Read read)
{
    for (const char* text : kNumberTexts) {
        T expected{};
        const bool scanned = std::sscanf(text, format, &expected) == 1;
        const std::optional<T> value = read(text);
        EXPECT_EQ(value.has_value(), scanned) << '"' << text << '"';
        if (scanned && value) {
            EXPECT_EQ(*value, expected) << '"' << text << '"';
        }
    }
}

TEST(NumberText, DoublesReadAsTheCLibraryReadsThem)
{
    ExpectSameAsScanf<double>("%lf", [](const char* text) { return NumberText::ReadDouble(text); });
}

// Random decimal texts, short and long, with and without a point, an
// exponent and something after the number: the same value (to the last
// bit, the sign of zero included) and the same length as sscanf reads.
TEST(NumberText, RandomDecimalsReadAsTheCLibraryReadsThem)
{
    std::mt19937 random(20261214);
    auto digits = [&random](size_t most) {
        std::string text(random() % (most + 1), '0');
        for (char& c : text)
            c = static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text = std::string(random() % 2, ' ') + std::string(1, "+- 0"[random() % 4]);
        // Long runs of digits now and then, past what a 64-bit integer or a
        // double's mantissa holds.
        const size_t most = random() % 8 == 0 ? 24 : 9;
        text += digits(most);
        if (random() % 2 == 0)
            text += "." + digits(most);
        // An exponent always with a digit: glibc's scanf counts an 'e'
        // without one into the number, which it is not.
        if (random() % 4 == 0)
            text += std::string(1, "eE"[random() % 2]) + std::string(random() % 2, '-') +
                    std::string(1, static_cast<char>('0' + random() % 10)) + digits(1);
        text += std::string(random() % 2, "x.,; "[random() % 5]);
        double expected = 0;
        int length = 0;
        const bool scanned = std::sscanf(text.c_str(), "%lf%n", &expected, &length) == 1;
        size_t consumed = 0;
        const std::optional<double> value = NumberText::ReadDouble(text, &consumed);
        ASSERT_EQ(value.has_value(), scanned) << '"' << text << '"';
        if (!value)
            continue;
        ASSERT_EQ(*value, expected) << '"' << text << '"';
        ASSERT_EQ(std::signbit(*value), std::signbit(expected)) << '"' << text << '"';
        ASSERT_EQ(consumed, static_cast<size_t>(length)) << '"' << text << '"';
    }
}

TEST(NumberText, IntsReadAsTheCLibraryReadsThem)
{
    ExpectSameAsScanf<int32_t>("%d", [](const char* text) { return NumberText::ReadInt(text); });
    EXPECT_EQ(NumberText::ReadInt("2147483647"), 2147483647);
    EXPECT_EQ(NumberText::ReadInt("-2147483648"), INT32_MIN);
}

TEST(NumberText, NonFiniteAndOutOfRangeNumbersAreNoNumbers)
{
    for (const char* text : {"nan", "NAN(1)", "inf", "-infinity", "1e309", "-1e400"})
        EXPECT_FALSE(NumberText::ReadDouble(text)) << text;
    EXPECT_FALSE(NumberText::ReadFloat("1e39"));
    EXPECT_EQ(NumberText::ReadFloat("12.5abc"), 12.5f);
    for (const char* text : {"2147483648", "-2147483649", "99999999999"})
        EXPECT_FALSE(NumberText::ReadInt(text)) << text;
    EXPECT_EQ(NumberText::ReadInt64("4294967295"), 4294967295LL);
}

TEST(NumberText, ConsumedCountsWhiteSpaceSignAndNumber)
{
    size_t consumed = 0;
    EXPECT_EQ(NumberText::ReadDouble("  -1.5e2,4", &consumed), -150.0);
    EXPECT_EQ(consumed, 8u);
    EXPECT_EQ(NumberText::ReadDouble("0x1p4q", &consumed), 16.0);
    EXPECT_EQ(consumed, 5u);
}

}  // namespace number_text_test
} // namespace zdom2
