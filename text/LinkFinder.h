#pragma once
// Finds web addresses ("http://" and "https://") in plain text, for the text
// view to mark as links.

#include <cstdint>
#include <string>
#include <vector>

namespace zavra::text {

struct LinkRange {
    uint64_t start = 0;   // index of the link's first character in the scanned text
    uint64_t length = 0;  // number of characters
    bool operator==(const LinkRange&) const = default;
};

// The links in text order. The scan stops at the first U+0000.
std::vector<LinkRange> FindLinks(const std::u32string& text);

// The address to hand to a browser for a found link: UTF-8, with every byte
// outside the printable ASCII characters of URLs (spaces, quotes, controls,
// non-ASCII) percent-encoded. Empty, meaning "do not open", unless the whole
// address is one http or https link as FindLinks finds them: text comes from
// documents, and nothing else may reach the browser.
std::string ToOpenableUrl(const std::u32string& address);

}  // namespace zavra::text
