/*
 * Checks which stretches of a text count as web links and which addresses may be opened. FindLinks
 * scans a longer text and returns ranges of code points, while ToOpenableUrl takes one address,
 * accepts it only if the link covers it from end to end, and returns it percent-encoded, or empty
 * when refused.
 */
#include "text/LinkFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavra::text {

// gtest finds this by argument-dependent lookup, which would not search link_finder_test, so it
// stands outside that namespace.
void PrintTo(const LinkRange& r, std::ostream* out) { *out << "{" << r.start << ", " << r.length << "}"; }

namespace link_finder_test {

// The links as the substrings they cover: easier to read than offsets.
std::vector<std::u32string> LinkTexts(const std::u32string& text) {
    std::vector<std::u32string> result;
    for (const LinkRange& r : FindLinks(text)) {
        result.push_back(text.substr(r.start, r.length));
    }
    return result;
}

TEST(LinkFinderTest, FindsLinksOfTheAcceptedForm) {
    struct Case {
        std::u32string text;
        std::vector<std::u32string> links;
    };
    const std::vector<Case> cases = {
        {U"", {}},
        {U"no links here", {}},
        {U"see http://a.bc/d e", {U"http://a.bc/d e"}},
        {U"https://www.example.org", {U"https://www.example.org"}},
        {U"http://ab/x", {}},
        {U"HTTP://a.bc", {}},
        {U"ftp://a.bc", {}},
        {U"http://a.1", {}},
        {U"http://a.1b", {}},
        {U"http://a.b.1", {U"http://a.b"}},
        {U"http://a.bc.", {U"http://a.bc"}},
        {U"http://a..bc", {}},
        {U"http://1.2.3", {}},
        {U"http://1.2.3.4x", {U"http://1.2.3.4"}},
        {U"http://1.2.3.4.5", {U"http://1.2.3.4"}},
        {U"http://1.2.3.4.com/", {U"http://1.2.3.4.com/"}},
        {U"http://a.bc:0", {U"http://a.bc"}},
        {U"http://a.bc:8080/x", {U"http://a.bc:8080/x"}},
        {U"http://a.bc?x=1", {U"http://a.bc"}},
        {U"http://a.bc/x, y", {U"http://a.bc/x"}},
        {U"http://a.bc/x ,y", {U"http://a.bc/x "}},
        {U"http://a.bc/ x", {U"http://a.bc/"}},
        {U"http://a.bc#frag more\nz", {U"http://a.bc#frag more"}},
        {U"http://a.bc/p#fr\u00e4g\u0000tail", {U"http://a.bc/p#fr\u00e4g"}},
        {U"http://a.bchttp://d.ef", {U"http://a.bchttp"}},
        {U"x http://a.bc http://d.ef", {U"http://a.bc", U"http://d.ef"}},
        {U"xhttp://a.bc", {U"http://a.bc"}},
        {U"http://a.c\u00f6m", {U"http://a.c"}},
        {U"hhttp://a.bc h", {U"http://a.bc"}},
        {U"a\u0000 http://a.bc", {}},
        {U"http://", {}},
        {U"http://a.bc:", {U"http://a.bc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(LinkTexts(c.text), c.links);
    }
    // Offsets count from the start of the whole text: the first link ends at 2 + 11 = 13, and the
    // space puts the second at 14.
    EXPECT_EQ(FindLinks(U"x http://a.bc http://d.ef"), (std::vector<LinkRange>{{2, 11}, {14, 11}}));
}

// Text before or after the link means refusal, so a second line cannot ride along. Characters
// outside ASCII are escaped as their UTF-8 bytes: U+00E9 becomes %C3%A9.
TEST(LinkFinderTest, OnlyWholeHttpLinksAreOpened) {
    struct Case {
        std::u32string address;
        std::string url;  // empty: refused
    };
    const std::vector<Case> cases = {
        {U"http://a.bc", "http://a.bc"},
        {U"https://a.bc:8080/x?y=1&z=(2)", "https://a.bc:8080/x?y=1&z=(2)"},
        {U"http://a.bc/d e", "http://a.bc/d%20e"},
        {U"http://a.bc#\"><script>\u00e9", "http://a.bc#%22%3E%3Cscript%3E%C3%A9"},
        {U"http://a.bc#a\tb", "http://a.bc#a%09b"},
        {U"javascript:alert(1)", ""},
        {U"file:///etc/passwd", ""},
        {U"ftp://a.bc", ""},
        {U"see http://a.bc", ""},
        {U"http://a.bc, then", ""},
        {U"http://a.bc\nfile:///x", ""},
        {U"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToOpenableUrl(c.address), c.url) << std::string(c.address.begin(), c.address.end());
    }
}

}  // namespace link_finder_test
}  // namespace zavra::text
