/*
 * Scans text for http and https addresses with a small hand-written parser, and turns an accepted
 * address into an encoded URL. FindLinks jumps from one "h" to the next and asks LinkParser::Link
 * for a match there; Link chains scheme, host, port, path and fragment, each step taking the
 * position where the one before ended. ToOpenableUrl runs the same scan again, so both functions
 * agree on what a link is.
 */
#include "text/LinkFinder.h"

#include <algorithm>

#include "text/UtfConversion.h"

namespace zavra::text {

namespace {

bool IsLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsLabelChar(char32_t c) { return IsLetter(c) || IsDigit(c) || c == U'-' || c == U'_'; }

// A space is missing here because Path accepts it only after a first path character. U+0000 is
// missing too, which ends the loops at the end of the range.
bool IsPathChar(char32_t c) {
    if (IsLetter(c) || IsDigit(c)) {
        return true;
    }
    switch (c) {
    case U'%': case U'&': case U'(': case U')': case U'+': case U'-': case U'.': case U'/':
    case U':': case U'=': case U'?': case U'@': case U'_': case U'~':
        return true;
    default:
        return false;
    }
}

// Parses within [0, end) of the text; each function returns the position
// after the longest match starting at `at`, or `at` when nothing matches.
class LinkParser {
public:
    // Keeps a reference, so the text must outlive the parser; `end` must not exceed the text's
    // length.
    LinkParser(const std::u32string& text, size_t end) : text_(text), end_(end) {}

    // Past the end this gives U+0000, which no character test accepts, so the loops built on At
    // need no bounds check of their own.
    char32_t At(size_t i) const { return i < end_ ? text_[i] : U'\0'; }

    size_t Scheme(size_t at) const {
        for (const std::u32string scheme : {U"http://", U"https://"}) {
            if (at + scheme.size() <= end_ && text_.compare(at, scheme.size(), scheme) == 0) {
                return at + scheme.size();
            }
        }
        return at;
    }

    // Labels separated by single dots, at least one dot, the last label
    // starting with a letter: the longest prefix of that form.
    size_t Domain(size_t at) const {
        size_t best = at;
        size_t i = at;
        int labels = 0;
        while (true) {
            const size_t labelStart = i;
            while (IsLabelChar(At(i))) {
                ++i;
            }
            if (i == labelStart) {
                break;
            }
            ++labels;
            // `best` moves only at a label that could end the domain: in "a.b.1c" it stops after
            // "b", as "1c" starts with a digit. A trailing dot is likewise left out of the link.
            if (labels >= 2 && IsLetter(At(labelStart))) {
                best = i;
            }
            if (At(i) != U'.') {
                break;
            }
            ++i;
        }
        return best;
    }

    // Exactly four groups of digits separated by dots.
    size_t Ipv4(size_t at) const {
        size_t i = at;
        for (int group = 0; group < 4; ++group) {
            if (group > 0) {
                if (At(i) != U'.') {
                    return at;
                }
                ++i;
            }
            const size_t groupStart = i;
            while (IsDigit(At(i))) {
                ++i;
            }
            if (i == groupStart) {
                return at;
            }
        }
        return i;
    }

    // The first digit must be 1 to 9, otherwise the colon stays outside the link; the number has
    // no upper limit.
    size_t Port(size_t at) const {
        if (At(at) != U':' || At(at + 1) < U'1' || At(at + 1) > U'9') {
            return at;
        }
        size_t i = at + 2;
        while (IsDigit(At(i))) {
            ++i;
        }
        return i;
    }

    size_t Path(size_t at) const {
        if (At(at) != U'/') {
            return at;
        }
        size_t i = at + 1;
        if (!IsPathChar(At(i))) {
            return i;  // a solidus alone
        }
        while (IsPathChar(At(i)) || At(i) == U' ') {
            ++i;
        }
        return i;
    }

    size_t Fragment(size_t at) const {
        if (At(at) != U'#') {
            return at;
        }
        size_t i = at + 1;
        while (i < end_ && text_[i] != U'\n') {
            ++i;
        }
        return i;
    }

    // The end of a link starting at `at`, or `at` when none starts there.
    size_t Link(size_t at) const {
        const size_t hostStart = Scheme(at);
        if (hostStart == at) {
            return at;
        }
        const size_t hostEnd = std::max(Domain(hostStart), Ipv4(hostStart));
        if (hostEnd == hostStart) {
            return at;
        }
        // Each part is optional and returns its own start when absent, so the position passes
        // through unchanged.
        size_t i = Port(hostEnd);
        i = Path(i);
        return Fragment(i);
    }

private:
    const std::u32string& text_;
    size_t end_;
};

}  // namespace

std::vector<LinkRange> FindLinks(const std::u32string& text) {
    const size_t end = std::min(text.find(U'\0'), text.size());
    const LinkParser parser(text, end);
    std::vector<LinkRange> links;
    size_t i = 0;
    while (i < end) {
        // Both schemes start with "h", so no other position needs a try.
        const size_t h = text.find(U'h', i);
        if (h == std::u32string::npos || h >= end) {
            break;
        }
        const size_t linkEnd = parser.Link(h);
        if (linkEnd > h) {
            links.push_back({h, linkEnd - h});
            // Resuming at the end of the link keeps the ranges in order and free of overlap.
            i = linkEnd;
        } else {
            i = h + 1;
        }
    }
    return links;
}

std::string ToOpenableUrl(const std::u32string& address) {
    const std::vector<LinkRange> links = FindLinks(address);
    if (links.size() != 1 || links[0].start != 0 || links[0].length != address.size()) {
        return {};
    }
    // "%" is kept, so escapes already in the address are not encoded twice.
    static const std::string kKept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
    static const char kHex[] = "0123456789ABCDEF";
    std::string url;
    // Works on UTF-8 bytes: U+00E9 becomes "%C3%A9". The bytes are unsigned so that the shift
    // below gives an index from 0 to 15.
    for (const unsigned char byte : Utf32ToUtf8(address)) {
        if (kKept.find(char(byte)) != std::string::npos) {
            url += char(byte);
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

}  // namespace zavra::text
