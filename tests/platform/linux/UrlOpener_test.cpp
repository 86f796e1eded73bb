/*
 * Checks which links are handed to an external handler program, how they reach it and how that
 * program is started. Most tests write a small shell script into a scratch folder, give its path
 * to the opener and read back the file the script leaves. The handler runs as a separate process,
 * so its file is waited for; the script writes under a temporary name and renames it, so that a
 * reader never sees half of it.
 */
#include "platform/linux/UrlOpener.h"

#include <gtest/gtest.h>
#include <signal.h>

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
        // Without this, the wait below would end at once on the file left by the previous link.
        recorder.Clear();
        EXPECT_TRUE(opener.Open(url)) << url;
        // The leading 1 is the script's argument count, so a link split into several words would
        // show.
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
    // Nothing should appear, so this waits the full 300 ms, once for all the links together.
    EXPECT_EQ(recorder.Recorded(300ms), "");
}

TEST(UrlOpenerTest, MissingHandlerIsReported) {
    test::MessageCapture capture;
    const UrlOpener opener("/nonexistent/zavra-opener");
    EXPECT_FALSE(opener.Open("https://example.org/"));
    // The message names both the link and the handler, and it is there as soon as Open returns.
    EXPECT_TRUE(capture.Contains("Cannot open URL https://example.org/: /nonexistent/zavra-opener: ", kLogError));
}

// The viewer ignores SIGPIPE while it watches its display; the handler must
// not inherit that (a pipeline in it would then run on after its reader
// went). The kernel's view of the handler's ignored signals says.
TEST(UrlOpenerTest, TheHandlerStartsWithSigpipesDefaultActionWhileTheViewerIgnoresIt) {
    test::TestFolder folder;
    const std::string ignored = folder / "ignored";
    // $$ is the script's own process id, so sed copies the mask of the signals that the handler
    // itself ignores.
    test::WriteBytes(folder / "opener", "#!/bin/sh\nsed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > '" + ignored +
                                      ".tmp'\nmv '" + ignored + ".tmp' '" + ignored + "'\n");
    std::filesystem::permissions(folder / "opener", std::filesystem::perms::owner_all);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    // The old action is put back straight after this call and before the assertion, which would
    // leave the test early on failure.
    const bool opened = UrlOpener(folder / "opener").Open("https://example.org/");
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(opened);
    // Up to 500 waits of 10 ms, so about five seconds.
    for (int waited = 0; waited < 500 && !std::filesystem::exists(ignored); ++waited) std::this_thread::sleep_for(10ms);
    const std::string mask = test::ReadBytes(ignored);
    ASSERT_FALSE(mask.empty()) << "the handler did not run";
    // The mask is hexadecimal with signal n at bit n - 1. SIGPIPE is 13 on Linux, so bit 12
    // (0x1000) must be clear.
    EXPECT_EQ(std::stoull(mask, nullptr, 16) >> (SIGPIPE - 1) & 1, 0u) << mask;
}

TEST(UrlOpenerTest, HostOpensThroughItsOpener) {
    RecordingOpener recorder;
    LinuxHost host;
    host.SetUrlOpener(UrlOpener(recorder.Program()));
    // The host's result is not looked at here, so the script's file is the only evidence that the
    // link was passed on.
    host.OpenURL("https://example.org/from-host");
    EXPECT_EQ(recorder.Recorded(5s), "1\nhttps://example.org/from-host\n");
}

}  // namespace url_opener_test
}  // namespace zavra::platform
