#pragma once
// printf-style formatting of typed arguments into a std::string.
//
// Conversions are "%" flags width precision length type, as in printf, but
// every argument prints through its own operator<<: length modifiers are
// ignored and the type letter only sets the stream state (base, float
// notation, upper case). "%d" with a double prints the double; "%s" with a
// bool prints "true"/"false". "*" widths and precisions take an integer
// argument placed before the value.

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace zavra {

namespace format_detail {

// One parsed conversion.
struct Spec {
    bool left = false;
    bool zeroPad = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool hasWidth = false;
    int width = 0;
    bool hasPrecision = false;
    int precision = 0;
    char type = '\0';
};

// Walks the format text while the arguments are fed one by one.
class Formatter {
public:
    explicit Formatter(std::string_view format) : format_(format) {}

    template <typename T>
    void Feed(const T& arg) {
        if (waiting_ == Waiting::Nothing) {
            CopyLiteral();
            BeginConversion();
        }
        if (waiting_ == Waiting::Width) {
            AcceptWidth(ToInt(arg));
            return;
        }
        if (waiting_ == Waiting::Precision) {
            AcceptPrecision(ToInt(arg));
            return;
        }
        Print(arg);
        waiting_ = Waiting::Nothing;
    }

    std::string Finish();

private:
    enum class Waiting { Nothing, Width, Precision, Value };

    template <typename T>
    static long long ToInt(const T& arg) {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            return static_cast<long long>(arg);
        } else {
            return 0;
        }
    }

    template <typename T>
    void Print(const T& arg) {
        std::ostringstream text;
        ApplyState(text);
        if constexpr (std::is_same_v<T, bool>) {
            if (spec_.type == 's') {
                text << std::boolalpha;
            }
        }
        if constexpr (std::is_convertible_v<const T&, const char*>) {
            const char* s = arg;
            if (spec_.type == 'p') {
                text << static_cast<const void*>(s);
            } else {
                text << (s != nullptr ? s : "(null)");
            }
        } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
            if (spec_.type == 'p') {
                text << static_cast<const void*>(arg.data());
            } else {
                text << arg;
            }
        } else {
            text << arg;
        }
        Emit(text.str());
    }

    void CopyLiteral();
    void BeginConversion();
    void AcceptWidth(long long width);
    void AcceptPrecision(long long precision);
    void ParseAfterWidth();
    void ParseAfterPrecision();
    void ApplyState(std::ostringstream& text) const;
    void Emit(std::string text);

    std::string_view format_;
    size_t pos_ = 0;
    Waiting waiting_ = Waiting::Nothing;
    Spec spec_;
    std::string out_;
};

}  // namespace format_detail

template <typename... Args>
std::string StringFormat(std::string_view format, const Args&... args) {
    format_detail::Formatter formatter(format);
    (formatter.Feed(args), ...);
    return formatter.Finish();
}

}  // namespace zavra
