#pragma once

// A time stamp of the document session. The session clock starts at 0 and
// only grows; -1 is the query time NOW (the newest state, staged values
// included) and, as a frame end, marks a frame that is still open.

#include <compare>
#include <cstdint>
#include <string>

namespace zdom2 {

class Time {
public:
    static const Time NOW;

    constexpr Time() = default;
    constexpr explicit Time(int32_t value) : value_(value) {}

    constexpr int32_t Value() const { return value_; }
    constexpr Time operator+(int32_t delta) const { return Time(value_ + delta); }
    constexpr Time operator-(int32_t delta) const { return Time(value_ - delta); }

    friend constexpr bool operator==(Time, Time) = default;
    friend constexpr auto operator<=>(Time, Time) = default;

    // Plain decimal, with a minus sign when negative: the form every message
    // of the model uses.
    std::string ToString() const { return std::to_string(value_); }

private:
    int32_t value_ = 0;
};

inline constexpr Time Time::NOW{-1};

} // namespace zdom2
