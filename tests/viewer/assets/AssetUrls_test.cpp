// The addresses the asset manager derives and the checks on names and URLs
// that come from documents and replies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <json/reader.h>

#include "viewer/assets/AssetUrls.h"

namespace zavra::viewer {
namespace asset_urls_test {

TEST(AssetUrlsTest, VideoFileThumbnailsComeFromTheConvertedCopy) {
    AssetServiceAddresses services;
    services.legacyStaticHosts[0] = "old-a.example";
    services.legacyStaticHosts[1] = "old-b.example";
    services.legacyStaticHosts[2] = "old-c.example";
    services.canonicalStaticHost = "static.example";
    services.storageDomain = "store.example";
    struct Case {
        const char* video;
        const char* thumbnail;
    };
    const Case cases[] = {
        {"https://old-a.example/media/x/clip.mp4", "https://static.example/converted/x/clip.jpg"},
        {"https://old-c.example/media/clip.mov", "https://static.example/converted/clip.jpg"},
        // Both forms of a storage address leave the bucket and the path.
        {"https://bucket.store.example/media/clip.mp4", "https://bucket/converted/clip.jpg"},
        {"https://store.example/bucket/media/clip.mp4", "https://bucket/converted/clip.jpg"},
        // Only the first "/media/" changes; the last dot of the whole text
        // cuts, wherever it is.
        {"https://h.example/media/media/clip", "https://h.jpg"},
        {"https://h/media/a/media/b.webm", "https://h/converted/a/media/b.jpg"},
        {"no-dot-at-all", "no-dot-at-all.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetVideoFileThumbnailUrl(c.video, services), c.thumbnail) << c.video;
    }
    // The default hosts rewrite as well, and no rewrite makes another old
    // name.
    const AssetServiceAddresses defaults;
    for (const std::string& legacy : defaults.legacyStaticHosts) {
        const std::string rewritten = RewriteAssetUrl("https://" + legacy + "/a", defaults);
        EXPECT_EQ(rewritten, "https://" + defaults.canonicalStaticHost + "/a");
        // The inner loop includes the name just rewritten, so it also fails if the canonical host
        // contained an old name as a substring. Such a result could be rewritten again when passed
        // through a second time.
        for (const std::string& other : defaults.legacyStaticHosts) {
            EXPECT_EQ(rewritten.find(other), std::string::npos) << legacy << " gives " << other;
        }
    }
}

// Custom bases replace the built-in ones here, so the expected addresses depend only on how the
// parts are joined. The YouTube id appears twice, in the path and again as the query.
TEST(AssetUrlsTest, ServiceAddresses) {
    AssetServiceAddresses services;
    services.youTubeThumbnailBase = "https://thumbs.example";
    services.videoDetailsBase = "https://details.example";
    EXPECT_EQ(GetYouTubeThumbnailUrl("dQw4", services), "https://thumbs.example/vi/dQw4/0.jpg?dQw4");
    EXPECT_EQ(GetVimeoDetailsUrl("7654", services), "https://details.example/api/v2/video/7654.json");
    struct Case {
        const char* pdf;
        int page;
        const char* url;
    };
    // The page address is made by cutting the last four characters, whatever they are, and adding
    // "_pdf_page_<n>.swf". "a.pd" is exactly four long and leaves nothing in front of the suffix;
    // "pdf" and "" are shorter than four and give an empty address.
    const Case cases[] = {
        {"https://h/doc.pdf", 1, "https://h/doc_pdf_page_1.swf"},
        {"https://h/doc.pdf", 12, "https://h/doc_pdf_page_12.swf"},
        {"a.pd", 3, "_pdf_page_3.swf"},
        {"pdf", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPdfPageUrl(c.pdf, c.page), c.url) << c.pdf;
    }
    const std::string fontBase = AssetServiceAddresses().fontBase;
    const std::string fontFolder = std::string("/fonts/") + kFontServiceWord + "/";
    // Must stop the test on failure: with a shorter fontBase the unsigned subtraction below would
    // wrap around and substr would throw.
    ASSERT_GT(fontBase.size(), fontFolder.size());
    // The closing slash matters because a font's address is fontBase followed directly by the file
    // name.
    EXPECT_EQ(fontBase.substr(fontBase.size() - fontFolder.size()), fontFolder);
    EXPECT_EQ(fontBase.rfind("https://", 0), 0u);
}

TEST(AssetUrlsTest, SafeFileNamesAndFetchableUrls) {
    struct NameCase {
        std::string name;
        bool safe;
    };
    // ".." is refused anywhere in a name, even in "x..y", while a single trailing dot, spaces and
    // query characters pass. The NUL case gives its length explicitly, since a plain literal would
    // end at the NUL and test just "a"; this is also why the struct holds std::string.
    const NameCase names[] = {
        {"abc.png", true},         {"thumb_x.jpg", true},   {"abc.", true},           {"a b?c=1.png", true},
        {"", false},               {".", false},            {"..", false},            {"../x.png", false},
        {"a/b.png", false},        {"/etc/passwd", false},  {"a\\b.png", false},      {"..\\x", false},
        {"x..y", false},           {std::string("a\0b", 3), false},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
    }
    struct UrlCase {
        const char* url;
        bool fetchable;
    };
    // Only http and https count, compared without regard to case, and a host must follow the
    // "://". A leading space is not trimmed, so it makes the address unfetchable.
    const UrlCase urls[] = {
        {"https://h.example/a", true}, {"http://127.0.0.1:8080/a", true}, {"HTTPS://H.EXAMPLE", true},
        {"file:///etc/passwd", false}, {"ftp://h.example/a", false},      {"data:text/plain,x", false},
        {"https://", false},           {"http:///a", false},              {"//h.example/a", false},
        {"", false},                   {" https://h.example/a", false},
    };
    for (const UrlCase& c : urls) {
        EXPECT_EQ(IsFetchableUrl(c.url), c.fetchable) << c.url;
    }
}

// Replies as the JSON layer parses them (jsoncpp's reader); every shape but
// an array whose first object names a string thumbnail gives nothing.
TEST(AssetUrlsTest, VideoDetailsReplies) {
    struct Case {
        const char* reply;
        const char* thumbnail;
    };
    // Only the first element is looked at: the second row ignores "b", and an array nested in the
    // array is not searched. A number or null under the right key gives an empty string instead of
    // a converted value.
    const Case cases[] = {
        {R"([{"id": 1, "thumbnail_large": "https://i.example/t.jpg"}])", "https://i.example/t.jpg"},
        {R"([{"thumbnail_large": "https://i.example/a.jpg"}, {"thumbnail_large": "b"}])", "https://i.example/a.jpg"},
        {R"([{"thumbnail_small": "https://i.example/t.jpg"}])", ""},
        {R"([{"thumbnail_large": 42}])", ""},
        {R"([{"thumbnail_large": null}])", ""},
        {R"(["thumbnail_large"])", ""},
        {R"([[{"thumbnail_large": "x"}]])", ""},
        {R"([])", ""},
        {R"({"thumbnail_large": "x"})", ""},
        {R"("thumbnail_large")", ""},
        {R"(null)", ""},
        {R"(17)", ""},
    };
    // The builder's default settings accept a bare string, number or null as the whole document,
    // which the last rows rely on.
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (const Case& c : cases) {
        Json::Value value;
        std::string errors;
        const std::string text = c.reply;
        // A reply that failed to parse would leave a null value and so an empty address, which
        // most rows expect; the assertion keeps such a row from passing by accident.
        ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << c.reply;
        EXPECT_EQ(ReadVideoThumbnailUrl(value), c.thumbnail) << c.reply;
    }
}

}  // namespace asset_urls_test
}  // namespace zavra::viewer
