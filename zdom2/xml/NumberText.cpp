#include "zdom2/xml/NumberText.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace zdom2 {

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text after leading white space, with its sign taken off: from_chars
// accepts neither white space nor a '+'.
struct SignedText {
    bool negative = false;
    std::string_view digits;
    size_t offset = 0;
};

SignedText SplitSign(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    SignedText result;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    result.digits = text.substr(i);
    result.offset = i;
    return result;
}

bool StartsWithHexPrefix(std::string_view digits)
{
    return digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
}

// A plain decimal at the start of digits ("12", "0.125", "5.", ".5"):
// its value and length, when its digits make an integer of at most 2^53
// with at most 22 of them after the point, and no exponent follows. Both
// that integer and the power of ten are then exact doubles, and one
// division rounds their quotient correctly, as from_chars would. Most
// numbers a document holds are such; others go to from_chars.
bool ReadPlainDecimal(std::string_view digits, double& value, size_t& length)
{
    constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr size_t kMaxDigits = 19; // 10^19 - 1 still fits 64 bits
    uint64_t integer = 0;
    size_t count = 0;
    size_t i = 0;
    // The digits from i on into integer; false past kMaxDigits.
    auto readDigits = [&] {
        for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
            if (++count > kMaxDigits)
                return false;
            integer = integer * 10 + static_cast<uint64_t>(digits[i] - '0');
        }
        return true;
    };
    if (!readDigits())
        return false;
    const size_t beforePoint = count;
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        if (!readDigits())
            return false;
    }
    const size_t afterPoint = count - beforePoint;
    if (count == 0 || (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')))
        return false;
    if (integer > (uint64_t{1} << 53) || afterPoint >= std::size(kPowersOfTen))
        return false;
    value = static_cast<double>(integer) / kPowersOfTen[afterPoint];
    length = i;
    return true;
}

template <typename Int>
std::optional<Int> ReadInteger(std::string_view text)
{
    const SignedText s = SplitSign(text);
    if (s.digits.empty() || s.digits[0] == '-' || s.digits[0] == '+')
        return std::nullopt;
    // Read the magnitude as unsigned so the most negative value fits.
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.digits.data(), s.digits.data() + s.digits.size(), magnitude);
    (void)end;
    if (ec != std::errc())
        return std::nullopt;
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<Int>::max()) + (s.negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    if (s.negative)
        return static_cast<Int>(-static_cast<int64_t>(magnitude - 1) - 1);
    return static_cast<Int>(magnitude);
}

} // namespace

std::optional<double> NumberText::ReadDouble(std::string_view text, size_t* consumed)
{
    const SignedText s = SplitSign(text);
    if (s.digits.empty() || s.digits[0] == '-' || s.digits[0] == '+')
        return std::nullopt;
    double value = 0;
    size_t length = 0;
    if (!StartsWithHexPrefix(s.digits) && ReadPlainDecimal(s.digits, value, length)) {
        if (consumed)
            *consumed = s.offset + length;
        return s.negative ? -value : value;
    }
    std::from_chars_result r{};
    if (StartsWithHexPrefix(s.digits)) {
        const std::string_view hex = s.digits.substr(2);
        // "0x" without a hexadecimal digit after it is no number, as the C
        // library has it.
        r = std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
    } else {
        r = std::from_chars(s.digits.data(), s.digits.data() + s.digits.size(), value);
    }
    if (r.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    if (consumed)
        *consumed = s.offset + static_cast<size_t>(r.ptr - s.digits.data());
    return s.negative ? -value : value;
}

std::optional<float> NumberText::ReadFloat(std::string_view text)
{
    const std::optional<double> value = ReadDouble(text);
    if (!value || std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<int32_t> NumberText::ReadInt(std::string_view text)
{
    return ReadInteger<int32_t>(text);
}

std::optional<int64_t> NumberText::ReadInt64(std::string_view text)
{
    return ReadInteger<int64_t>(text);
}

} // namespace zdom2
