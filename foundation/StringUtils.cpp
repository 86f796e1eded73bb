/*
 * Byte-wise helpers for C buffers and std::string. The buffer functions write into storage the
 * caller owns, while the string ones either return a new string or change their argument in place.
 */
#include "foundation/StringUtils.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace zavra {

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void StrCopy(char* dst, const char* src, size_t size) {
    if (size == 0 || dst == nullptr) {
        return;
    }
    // A null source leaves an all-zero buffer, which reads as the empty string.
    if (src == nullptr) {
        std::memset(dst, 0, size);
        return;
    }
    std::strncpy(dst, src, size);
    // strncpy writes no terminator when src fills the buffer: with size 4, "abcdef" is copied as
    // "abcd" and becomes "abc" here.
    dst[size - 1] = '\0';
}

int SNPrintf(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buf, size, format, args);
    va_end(args);
    return result;
}

int VSNPrintf(char* buf, size_t size, const char* format, va_list args) {
    return std::vsnprintf(buf, size, format, args);
}

std::string Trim(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsTrimmed(s[begin])) {
        ++begin;
    }
    // Stopping at begin keeps end from passing it, so a string of blanks alone gives an empty
    // result.
    while (end > begin && IsTrimmed(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

void ReplaceFirst(const std::string& search, const std::string& replacement, std::string& target) {
    if (search.empty()) {
        return;
    }
    const size_t at = target.find(search);
    if (at != std::string::npos) {
        target.replace(at, search.size(), replacement);
    }
}

void ReplaceChar(std::string& s, char from, char to) {
    for (char& c : s) {
        if (c == from) {
            c = to;
        }
    }
}

std::string ToLower(std::string s) {
    for (char& c : s) {
        // tolower is undefined for negative values other than EOF, hence the unsigned step.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace zavra
