/*
 * Turns a format text and its arguments, fed one at a time, into a string. CopyLiteral moves plain
 * text to out_ up to the next conversion, the parsing steps fill spec_, ApplyState sets up a
 * stream for the argument, and Emit cuts, pads and appends what that stream printed. Parsing can
 * stop at a "*" and resume with the next argument, so waiting_ records what that argument means
 * and pos_ where the text goes on. Finish comes last, since it moves the result out.
 */
#include "foundation/StringFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iomanip>

namespace zavra::format_detail {

namespace {

// strchr also finds the terminator of its search string, so a conversion without a type letter has
// to be excluded by hand.
bool IsIntegerType(char type) { return type != '\0' && std::strchr("diuoxX", type) != nullptr; }

// Reads a run of decimal digits, saturating instead of overflowing.
int ReadNumber(std::string_view text, size_t& pos) {
    // The wider type holds INT_MAX * 10 + 9, so the cap applies before anything can overflow.
    // Digits past the cap are still consumed, which leaves pos behind the whole number.
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = std::min<long long>(value * 10 + (text[pos] - '0'), INT_MAX);
        ++pos;
    }
    return static_cast<int>(value);
}

int ClampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN + 1, INT_MAX));
}

}  // namespace

void Formatter::CopyLiteral() {
    while (pos_ < format_.size()) {
        const char c = format_[pos_];
        if (c != '%') {
            out_ += c;
            ++pos_;
            continue;
        }
        if (pos_ + 1 < format_.size() && format_[pos_ + 1] == '%') {
            out_ += '%';
            pos_ += 2;
            continue;
        }
        return;  // a conversion starts here
    }
}

void Formatter::BeginConversion() {
    spec_ = Spec{};
    // The text may already be used up when an argument arrives. The spec then keeps its defaults
    // and the argument is appended in plain form.
    if (pos_ < format_.size() && format_[pos_] == '%') {
        ++pos_;
    }
    // Zeros in front of the width are taken here as flags: "%08d" sets zeroPad, and the width is
    // read as 8.
    for (; pos_ < format_.size(); ++pos_) {
        const char c = format_[pos_];
        if (c == '-') {
            spec_.left = true;
        } else if (c == '0') {
            spec_.zeroPad = true;
        } else if (c == '+') {
            spec_.plus = true;
        } else if (c == ' ') {
            spec_.space = true;
        } else if (c == '#') {
            spec_.alternate = true;
        } else {
            break;
        }
    }
    // The argument being fed now becomes the width. Feed hands it to AcceptWidth, which resumes
    // the parse, and the value comes with a later argument.
    if (pos_ < format_.size() && format_[pos_] == '*') {
        ++pos_;
        waiting_ = Waiting::Width;
        return;
    }
    if (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9') {
        spec_.hasWidth = true;
        spec_.width = ReadNumber(format_, pos_);
    }
    ParseAfterWidth();
}

void Formatter::AcceptWidth(long long width) {
    spec_.hasWidth = true;
    // A negative "*" width means left adjustment: -8 pads on the right to 8 characters.
    if (width < 0) {
        spec_.left = true;
        width = -width;
    }
    spec_.width = ClampToInt(width);
    ParseAfterWidth();
}

void Formatter::ParseAfterWidth() {
    if (pos_ < format_.size() && format_[pos_] == '.') {
        ++pos_;
        spec_.hasPrecision = true;
        if (pos_ < format_.size() && format_[pos_] == '*') {
            ++pos_;
            waiting_ = Waiting::Precision;
            return;
        }
        if (pos_ < format_.size() && format_[pos_] == '-') {
            ++pos_;
            ReadNumber(format_, pos_);
            spec_.precision = 0;
        } else {
            // A lone "." reads no digits and so gives precision 0.
            spec_.precision = ReadNumber(format_, pos_);
        }
    }
    ParseAfterPrecision();
}

void Formatter::AcceptPrecision(long long precision) {
    spec_.precision = precision < 0 ? 0 : ClampToInt(precision);
    ParseAfterPrecision();
}

void Formatter::ParseAfterPrecision() {
    // The test for '\0' is needed because strchr would match a zero byte in the text with its own
    // terminator.
    while (pos_ < format_.size() && std::strchr("hlLjtz", format_[pos_]) != nullptr && format_[pos_] != '\0') {
        ++pos_;
    }
    if (pos_ < format_.size()) {
        spec_.type = format_[pos_];
        ++pos_;
    }
    // Feed prints on this state, either in the same call or, after a "*", in the next one.
    waiting_ = Waiting::Value;
}

void Formatter::ApplyState(std::ostringstream& text) const {
    // Width, fill and adjustment are applied in Emit so that "%.2s" can cut
    // the argument's text before padding it.
    text.flags(std::ios_base::fmtflags{});
    text.precision(6);
    // The space flag borrows the '+' of showpos, which Emit turns into a blank unless the plus
    // flag is set too.
    if (spec_.plus || spec_.space) {
        text << std::showpos;
    }
    if (spec_.alternate) {
        text << std::showbase << std::showpoint;
    }
    // For "s" the precision is a length that Emit cuts to, not a number of digits: "%.2s" with
    // 3.14159 prints "3.".
    if (spec_.hasPrecision && spec_.type != 's') {
        text.precision(spec_.precision);
    }
    switch (spec_.type) {
        case 'd':
        case 'i':
        case 'u':
            text << std::dec;
            break;
        case 'o':
            text << std::oct;
            break;
        case 'x':
        case 'p':
            text << std::hex;
            break;
        case 'X':
            text << std::hex << std::uppercase;
            break;
        case 'e':
            text << std::scientific;
            break;
        case 'E':
            text << std::scientific << std::uppercase;
            break;
        case 'f':
            text << std::fixed;
            break;
        case 'F':
            text << std::fixed << std::uppercase;
            break;
        case 'g':
            break;
        case 'G':
            text << std::uppercase;
            break;
        default:
            break;
    }
}

void Formatter::Emit(std::string text) {
    if (spec_.space && !spec_.plus) {
        std::replace(text.begin(), text.end(), '+', ' ');
    }
    if (spec_.type == 's' && spec_.hasPrecision && text.size() > static_cast<size_t>(spec_.precision)) {
        text.resize(static_cast<size_t>(spec_.precision));
    }
    int width = spec_.hasWidth ? spec_.width : 0;
    bool zeroPad = spec_.zeroPad && !spec_.left;
    // A precision alone sets the minimum length of an integer, filled with zeros: "%.5d" with 42
    // gives "00042".
    if (!spec_.hasWidth && spec_.hasPrecision && IsIntegerType(spec_.type)) {
        width = spec_.precision;
        zeroPad = true;
    }
    const size_t target = width > 0 ? static_cast<size_t>(width) : 0;
    if (text.size() >= target) {
        out_ += text;
        return;
    }
    // For "%08d" with -42 the text has 3 characters, so 5 zeros go behind the sign: "-0000042".
    // For "%#010x" with 255, "0xff" gets 6 behind its prefix: "0x000000ff".
    const size_t padding = target - text.size();
    if (spec_.left) {
        out_ += text;
        out_.append(padding, ' ');
    } else if (zeroPad) {
        // Zeros go after a sign or base prefix, like the stream's "internal" adjustment.
        size_t prefix = 0;
        if (!text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' ')) {
            prefix = 1;
        }
        if (text.size() >= prefix + 2 && text[prefix] == '0' && (text[prefix + 1] == 'x' || text[prefix + 1] == 'X')) {
            prefix += 2;
        }
        out_.append(text, 0, prefix);
        out_.append(padding, '0');
        out_.append(text, prefix, std::string::npos);
    } else {
        out_.append(padding, ' ');
        out_ += text;
    }
}

std::string Formatter::Finish() {
    // Copies the text behind the last conversion. It stops at a conversion that got no argument,
    // and that conversion and all after it are left out.
    if (waiting_ == Waiting::Nothing) {
        CopyLiteral();
    }
    return std::move(out_);
}

}  // namespace zavra::format_detail
