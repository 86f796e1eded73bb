#pragma once
// Small string helpers over byte strings: no character-set awareness, every
// operation works on bytes.

#include <cstdarg>
#include <cstddef>
#include <string>

namespace zavra {

// Copies at most size bytes of src like strncpy (zero-filling the rest), then
// always terminates at dst[size - 1]. Does nothing when size is 0.
void StrCopy(char* dst, const char* src, size_t size);

// The C library's bounded formatted print; returns the length the full output
// would have.
int SNPrintf(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VSNPrintf(char* buf, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// Without leading and trailing space, tab, line feed and carriage return.
std::string Trim(const std::string& s);

// Replaces the first occurrence of search in target; nothing when search is
// empty or absent.
void ReplaceFirst(const std::string& search, const std::string& replacement, std::string& target);

void ReplaceChar(std::string& s, char from, char to);

// ASCII A-Z become a-z; other bytes stay.
std::string ToLower(std::string s);

bool StartsWith(const std::string& s, const std::string& prefix);

// The strings of [first, last) with separator between neighbours.
template <typename Iterator>
std::string Join(Iterator first, Iterator last, const std::string& separator) {
    std::string result;
    for (Iterator it = first; it != last; ++it) {
        if (it != first) {
            result += separator;
        }
        result += *it;
    }
    return result;
}

constexpr char PathSeparator() { return '/'; }

constexpr bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace zavra
