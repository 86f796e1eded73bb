#include "platform/linux/UrlOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/Log.h"
#include "platform/linux/LinuxHost.h"
#include "tests/foundation/TestFolder.h"
#include "tests/foundation/MessageCapture.h"
#include "tests/platform/linux/RecordingOpener.h"

namespace zavra::platform {
namespace url_opener_test {

using namespace std::chrono_literals;
using test::RecordingOpener;

TEST(UrlOpenerTest, WebLinksGoToTheHandlerAsOneArgument) {
    RecordingOpener recorder;
    const UrlOpener opener(recorder.Program());
    const std::string urls[] = {
        "https://example.org/page",
        "http://example.org/a?b=1&c=$(touch%20pwned)`id`;rm",
        "HTTPS://example.org/x#frag'\"",
    };
    for (const std::string& url : urls) {
        recorder.Clear();
        EXPECT_TRUE(opener.Open(url)) << url;
        EXPECT_EQ(recorder.Recorded(5s), "1\n" + url + "\n") << url;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

TEST(UrlOpenerTest, OtherLinksAreRefused) {
    RecordingOpener recorder;
    const UrlOpener opener(recorder.Program());
    const std::string urls[] = {
        "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "-e http://example.org",
        "www.example.org",    "http://exa mple.org", "http://example.org/\nsecond", "",
        "http://",            "mailto:a@example.org",
    };
    for (const std::string& url : urls) {
        test::MessageCapture capture;
        EXPECT_FALSE(opener.Open(url)) << url;
        EXPECT_TRUE(capture.Contains("Cannot open URL " + url + ": ", kLogError)) << url;
    }
    EXPECT_EQ(recorder.Recorded(300ms), "");
}

TEST(UrlOpenerTest, MissingHandlerIsReported) {
    test::MessageCapture capture;
    const UrlOpener opener("/nonexistent/zavra-opener");
    EXPECT_FALSE(opener.Open("https://example.org/"));
    EXPECT_TRUE(capture.Contains("Cannot open URL https://example.org/: /nonexistent/zavra-opener: ", kLogError));
}

TEST(UrlOpenerTest, HostOpensThroughItsOpener) {
    RecordingOpener recorder;
    LinuxHost host;
    host.SetUrlOpener(UrlOpener(recorder.Program()));
    host.OpenURL("https://example.org/from-host");
    EXPECT_EQ(recorder.Recorded(5s), "1\nhttps://example.org/from-host\n");
}

}  // namespace url_opener_test
}  // namespace zavra::platform
