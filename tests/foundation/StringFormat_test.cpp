/*
 * Checks StringFormat, a printf-like formatter that returns a std::string, in two ways. Where C
 * has the same behaviour, a table of formats is crossed with a table of values and each result is
 * compared with Printf, which asks the C library. Where the typed formatter goes its own way, as
 * with bool, std::string, mismatched conversions or missing arguments, the expected text is
 * written out by hand. The tests share no state and can run in any order.
 */
#include "foundation/StringFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace zavra {
namespace string_format_test {

// The C library's printf is the oracle wherever the argument's own type and
// the conversion agree.
template <typename T>
std::string Printf(const char* format, T value) {
    // snprintf cuts its output to the buffer, and a cut oracle would fail a correct result. The
    // longest number here, 6.02e23 under %f, needs 24 digits, a point and 6 decimals, which is 31
    // characters.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

TEST(StringFormat, IntegerConversionsMatchPrintf) {
    const char* formats[] = {"%d", "%i", "%5d", "%-4d|", "%05d", "%+d", "% d", "%+05d", "%x",
                             "%X", "%#x", "%#X", "%o", "%#o", "%8x", "%-8X|", "%.3d", "%.5x",
                             "[%3d]", "%ld", "%zd", "%jd", "%td", "% 5d", "%+ d"};
    // Values stay non-negative because %x and %o read an unsigned int in C. 0 shows that %#x adds
    // no prefix to zero, and 123456789 is longer than the width of %5d, so it must come out whole.
    const int values[] = {0, 7, 42, 255, 4096, 123456789};
    for (const char* format : formats) {
        for (int value : values) {
            EXPECT_EQ(StringFormat(format, value), Printf(format, value)) << format << " " << value;
        }
    }
}

TEST(StringFormat, NegativeIntegersMatchPrintf) {
    const char* formats[] = {"%d", "%6d", "%-6d|", "%06d", "%+d", "% d", "%+06d"};
    // The sign counts towards the width and stands before the padding zeros: -42 under %06d is
    // -00042. -123456 has seven characters and so exceeds the width of 6.
    const int values[] = {-1, -42, -123456};
    for (const char* format : formats) {
        for (int value : values) {
            EXPECT_EQ(StringFormat(format, value), Printf(format, value)) << format << " " << value;
        }
    }
}

TEST(StringFormat, FloatingConversionsMatchPrintf) {
    const char* formats[] = {"%f",    "%.0f",  "%.2f", "%5.1f", "%-10.3f|", "%010.2f", "%+.3f",
                             "% .1f", "%e",    "%E",   "%.2e",  "%12.3E",   "%g",      "%G",
                             "%.3g",  "%10g",  "%#.0f", "%F"};
    // 0.5 and -2.5 are exact ties under %.0f, which the C library rounds to the even neighbour,
    // giving 0 and -2. 1e-7 vanishes under %f but switches %g to exponent form.
    const double values[] = {0.0, 3.14159, -2.5, 1234567.891, 1e-7, 6.02e23, 0.5};
    for (const char* format : formats) {
        for (double value : values) {
            EXPECT_EQ(StringFormat(format, value), Printf(format, value)) << format << " " << value;
        }
    }
}

TEST(StringFormat, StringConversionsMatchPrintf) {
    // Precision cuts the text before the width pads it, so "hello" under %5.2s| gives three
    // spaces, then he|. The bar makes trailing padding visible in a failure message.
    const char* formats[] = {"%s", "%10s|", "%-10s|", "%.2s", "%5.2s|", "%-5.3s|", "%.0s|", "<%s>"};
    const char* values[] = {"", "a", "hello", "zooming presentation"};
    for (const char* format : formats) {
        for (const char* value : values) {
            EXPECT_EQ(StringFormat(format, value), Printf(format, value)) << format << " " << value;
            // printf cannot take a std::string, so the oracle gets the C string with the same
            // characters.
            EXPECT_EQ(StringFormat(format, std::string(value)), Printf(format, value)) << format;
        }
    }
}

TEST(StringFormat, MixedArgumentsAndLiteralText) {
    // Printf takes a single value, so the name and the two integers are already part of its format
    // and only 75.0 is converted. Both sides give FileSystem::Copy: 3 of 4 (75.0%).
    EXPECT_EQ(StringFormat("%s: %d of %d (%.1f%%)", "FileSystem::Copy", 3, 4, 75.0),
              Printf("FileSystem::Copy: 3 of 4 (%.1f%%)", 75.0));
    EXPECT_EQ(StringFormat("100%%"), "100%");
    EXPECT_EQ(StringFormat("%d%%", 50), "50%");
    EXPECT_EQ(StringFormat("no conversions"), "no conversions");
    EXPECT_EQ(StringFormat(""), "");
}

TEST(StringFormat, EdgeCasesOfTheTypedFormatter) {
    // Each row passes arguments of other types, which one table cannot hold, so a row stores the
    // finished text instead of a format and its values.
    struct Case {
        std::string expected;
        std::string actual;
    };
    // A star takes its number from the argument list before the value is read. "%*.*f" with 7, 3,
    // 3.14159 uses 7 as width and 3 as precision, and pads 3.142 with two spaces. "%*d" with only
    // 3 spends the 3 on the width, so no value is left and the result is empty.
    const Case cases[] = {
        {"  3.1", StringFormat("%5.1f", 3.14159)},
        {"7   ", StringFormat("%-4d", 7)},
        {" 5", StringFormat("% d", 5)},
        {"he", StringFormat("%.2s", "hello")},
        {"7%", StringFormat("%d%%", 7)},
        {"true", StringFormat("%s", true)},
        {"false", StringFormat("%s", false)},
        // A precision without width becomes a zero-padded width.
        {"007", StringFormat("%.3d", 7)},
        {"-07", StringFormat("%.3d", -7)},
        // The argument's own type decides how it prints.
        {"2.5", StringFormat("%d", 2.5)},
        {"A", StringFormat("%c", 'A')},
        {"A", StringFormat("%d", 'A')},
        {"12345678901", StringFormat("%d", 12345678901LL)},
        {"1", StringFormat("%d", true)},
        // Length modifiers do not narrow.
        {"123456789", StringFormat("%hd", 123456789)},
        // Widths and precisions from arguments; a negative width aligns left.
        {"   42", StringFormat("%*d", 5, 42)},
        {"42   |", StringFormat("%*d|", -5, 42)},
        {"3.14", StringFormat("%.*f", 2, 3.14159)},
        {"  3.142", StringFormat("%*.*f", 7, 3, 3.14159)},
        // "." alone or with a negative number is precision 0.
        {"3", StringFormat("%.f", 3.14159)},
        {"3", StringFormat("%.-2f", 3.14159)},
        // "+" wins over " ".
        {"+5", StringFormat("% +d", 5)},
        // "-" wins over "0".
        {"5   |", StringFormat("%-04d|", 5)},
        // Text after a conversion without argument is dropped.
        {"a 1 b ", StringFormat("a %d b %d c", 1)},
        {"(null)", StringFormat("%s", static_cast<const char*>(nullptr))},
        {"x=1 y=2 z=3", StringFormat("x=%d y=%d z=%d", 1, 2, 3)},
        // Formats that end early or lack their value print what they can.
        {"", StringFormat("%")},
        {"abc", StringFormat("abc%")},
        {"", StringFormat("%*d", 3)},
        {"", StringFormat("%.*f", 2)},
        {"    9", StringFormat("%5", 9)},
        {"", StringFormat("%99999999999999999999d%")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(StringFormat, PointerConversionOfAStringPrintsItsAddress) {
    const char* text = "abc";
    // Streaming a const char* would print its characters, so the cast to const void* is needed to
    // get the address. Unlike %d, which prints 'A' as a letter in the table above, %p overrides
    // the argument's own type.
    std::ostringstream address;
    address << static_cast<const void*>(text);
    EXPECT_EQ(StringFormat("%p", text), address.str());
}

}  // namespace string_format_test
}  // namespace zavra
