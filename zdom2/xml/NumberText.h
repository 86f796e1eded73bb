#pragma once

// Locale-free reading of the numbers the document XML writes in attribute
// and element texts, in the manner of the C formatted-input conversions:
// leading white space is skipped, an optional sign is allowed, the longest
// number at the start is read and whatever follows it is ignored
// ("1.5px" reads 1.5, "12.7" reads the integer 12).
//
// Called by the XML reader on the thread that opens a document; no state.
// Never depends on the process locale (a host that sets LC_NUMERIC to a
// comma locale still reads "1.5" as one and a half).
//
// Beyond the C conversions: a number that is not finite ("nan", "inf") or
// does not fit the target type is no number (nullopt), so such values are
// refused at load instead of reaching geometry code later.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zdom2 {

class NumberText {
public:
    // As "%lf": decimal or hexadecimal ("0x1.8p1") floating point.
    // consumed, when given, receives the length of the white space, sign and
    // number read.
    static std::optional<double> ReadDouble(std::string_view text, size_t* consumed = nullptr);
    // As "%f", then narrowed: nullopt when the value does not fit a float.
    static std::optional<float> ReadFloat(std::string_view text);
    // As "%d": decimal digits only.
    static std::optional<int32_t> ReadInt(std::string_view text);
    // As "%d" into 64 bits, for values whose low bits matter (colours).
    static std::optional<int64_t> ReadInt64(std::string_view text);
};

} // namespace zdom2
