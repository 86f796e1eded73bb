// The host's media slots: players by media type behind the engine's
// MediaPlayer, milliseconds against the shell's seconds, hosted videos with
// their thumbnail and page, and ids that must not reach an address.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/MediaPlayer.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/MediaPlayerImpl.h"
#include "platform/linux/NotificationCenter.h"
#include "platform/linux/ZVAudioPlayer.h"
#include "platform/linux/ZVHostedVideoPlayer.h"
#include "platform/linux/ZVMoviePlayer.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "tests/platform/linux/MediaFixtures.h"
#include "tests/platform/linux/RecordingOpener.h"

namespace zavra::platform {
namespace host_media_players_test {

using test::TestFolder;

// The conversion drops the fraction instead of rounding: 1.9999 s is 1999.9 ms and gives 1999, and
// -0.0015 s is -1.5 ms and gives -1, not -2. Values beyond int32_t stop at the nearer limit, so
// 1e10 s gives kMax. NaN gives kMin, which keeps an unknown time apart from a real 0.
TEST(SecondsToMillisecondsTest, TruncatesTowardZeroAndKeepsUnknownApart) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        double seconds;
        int32_t ms;
    } cases[] = {
        {1.9999, 1999}, {0.0, 0},       {-0.0015, -1},   {2.5, 2500},
        {std::nan(""), kMin},           {1e10, kMax},    {-1e10, kMin},
        {std::numeric_limits<double>::infinity(), kMax},
    };
    for (const auto& c : cases) EXPECT_EQ(SecondsToMilliseconds(c.seconds), c.ms) << c.seconds;
}

TEST(HostMediaPlayersTest, EachMediaTypeGetsItsPlayerAndUnknownTypesAnEmptyOne) {
    LinuxHost host;
    // Makes a fresh player for each call and names the concrete class behind the engine's
    // interface. The wrapper must report the type it was asked for, even one that has no inner
    // player.
    const auto kindOf = [&](int32_t type) -> std::string {
        auto player = host.CreateMediaPlayer(type);
        EXPECT_NE(player, nullptr);
        EXPECT_EQ(player->GetType(), type);
        // The downcast is unchecked, so it relies on the host wrapping its players in
        // MediaPlayerImpl for unknown types too.
        ZVMediaPlayer* inner = static_cast<MediaPlayerImpl&>(*player).Player();
        if (inner == nullptr) return "none";
        if (dynamic_cast<ZVAudioPlayer*>(inner)) return "audio";
        if (dynamic_cast<ZVMoviePlayer*>(inner)) return "movie";
        if (dynamic_cast<ZVYoutubePlayer*>(inner)) return "youtube";
        if (dynamic_cast<ZVVimeoPlayer*>(inner)) return "vimeo";
        return "other";
    };
    EXPECT_EQ(kindOf(kMediaYouTubeVideo), "youtube");
    EXPECT_EQ(kindOf(kMediaVimeoVideo), "vimeo");
    EXPECT_EQ(kindOf(kMediaLocalVideo), "movie");
    EXPECT_EQ(kindOf(kMediaLocalAudio), "audio");
    for (int32_t unknown : {4, 7, -1, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(kindOf(unknown), "none") << unknown;
        // An empty player has to take every engine call without an inner player to pass it to.
        // Play and SetLooping(true) leave no trace: the queries still answer 0 and false.
        auto empty = host.CreateMediaPlayer(unknown);
        empty->Load("/nonexistent");
        empty->Play();
        empty->SeekTo(100);
        empty->SetLooping(true);
        empty->Show();
        EXPECT_EQ(empty->GetDuration(), 0);
        EXPECT_EQ(empty->GetPosition(), 0);
        EXPECT_FALSE(empty->IsPlaying());
        EXPECT_FALSE(empty->IsPaused());
        EXPECT_FALSE(empty->IsLooping());
    }
    // Without a factory every player is empty.
    host.SetMediaPlayerFactory(nullptr);
    EXPECT_EQ(kindOf(kMediaLocalAudio), "none");
}

TEST(HostMediaPlayersTest, TheEngineHearsASoundToItsEndInMilliseconds) {
    test::UseSilentAudioUnlessChosen();
    TestFolder folder;
    const std::string sound = test::MakeTone(folder, "voice.mp3", 1.2);
    LinuxHost host;
    auto player = host.CreateMediaPlayer(kMediaLocalAudio);
    // The end notification is observed for the inner player's address, not for that of the wrapper
    // the engine holds.
    const void* sender = static_cast<MediaPlayerImpl&>(*player).Player();
    int ends = 0;
    // The callback writes to the local counter, so the token is declared after it and is destroyed
    // before it.
    auto token = NotificationCenter::Default().AddObserver(kAudioPlayerPlaybackDidEndNotification, sender,
                                                           [&](const Notification&) { ++ends; });
    player->Load(sound);
    // The expected length is measured from the encoded file rather than taken as 1200 ms. The
    // probe answers in seconds, hence the factor, and the tolerance of 1 ms covers the fraction
    // lost in the conversion.
    EXPECT_NEAR(player->GetDuration(), test::ProbeDuration(sound) * 1000.0, 1.0);
    player->SeekTo(500);
    // 500 ms is 0.5 s, which a double holds exactly, so the trip to seconds and back can be
    // compared without a tolerance.
    EXPECT_EQ(player->GetPosition(), 500);
    // A sound that is loaded and sought but was never started counts as paused.
    EXPECT_TRUE(player->IsPaused());

    // The host's own mute switch governs the sounds it makes.
    host.DefaultMuteController().SetMuted(true);
    EXPECT_EQ(static_cast<MediaPlayerImpl&>(*player).Player()->Volume(), 0.0f);
    host.DefaultMuteController().SetMuted(false);

    player->Play();
    EXPECT_TRUE(player->IsPlaying());
    // The end arrives on the thread that delivers the host's completions.
    ASSERT_TRUE(test::DeliverUntil(host, [&] { return ends == 1; }));
    // After its end the player stays at the end instead of going back to 0, and no longer counts
    // as playing.
    EXPECT_EQ(player->GetPosition(), player->GetDuration());
    EXPECT_FALSE(player->IsPlaying());
}

// Counts how often a player asks to be shown or hidden, without showing anything.
struct RecordingDelegate : ZVVisibleMediaPlayerDelegate {
    void ShowMediaPlayer(ZVVisibleMediaPlayer&) override { ++shows; }
    void HideMediaPlayer(ZVVisibleMediaPlayer&) override { ++hides; }
    int shows = 0;
    int hides = 0;
};

// An id becomes part of a web address, so characters with a meaning there (slash, question mark,
// hash, percent), spaces, line breaks and non-ASCII letters are refused. An empty id and one of 65
// characters are refused as well. A refused id leaves the player with no address and no play
// button, as if nothing had been loaded.
TEST(HostedVideoPlayerTest, OnlyPlainIdsReachTheEmbedAddress) {
    const struct {
        std::string id;
        bool taken;
    } cases[] = {
        {"dQw4w9WgXcQ", true}, {"76979871", true},       {"a-b_C", true},
        {"", false},           {"../etc", false},        {"a b", false},
        {"x?autoplay=0", false}, {"x#y", false},        {"x%2F", false},
        {"ünï", false},        {"x\ny", false},          {std::string(65, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsSafeVideoId(c.id), c.taken);
        ZVYoutubePlayer youtube(HostedVideoHost{}, nullptr);
        youtube.Load(c.id);
        ZVVimeoPlayer vimeo(HostedVideoHost{}, nullptr);
        vimeo.Load(c.id);
        if (c.taken) {
            EXPECT_EQ(youtube.PageAddress(), "https://www.youtube.com/embed/" + std::string(c.id) + "?autoplay=1&fs=0");
            EXPECT_EQ(vimeo.PageAddress(), "https://player.vimeo.com/video/" + std::string(c.id) + "?autoplay=1");
        } else {
            EXPECT_EQ(youtube.PageAddress(), "");
            EXPECT_FALSE(youtube.View().HasPlayButton());
        }
    }
}

// The video plays in its own page, so the player has no playback state to report: the volume still
// reads 1 after SetVolume(0.2f), and looping stays off after being switched on. Only Show and Hide
// have an effect, and they go through the delegate.
TEST(HostedVideoPlayerTest, AnswersAsAPlayerThatPlaysNothing) {
    RecordingDelegate delegate;
    ZVVimeoPlayer player(HostedVideoHost{}, &delegate);
    player.Load("123");
    player.Play();
    player.SeekTo(3.0);
    player.SetVolume(0.2f);
    player.SetLooping(true);
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_EQ(player.Position(), 0.0);
    EXPECT_EQ(player.Volume(), 1.0f);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsPaused());
    EXPECT_FALSE(player.IsLooping());
    player.Show();
    EXPECT_EQ(delegate.shows, 1);
    EXPECT_TRUE(player.View().HasPlayButton());
    // Hiding closes the player for good.
    player.Hide();
    EXPECT_EQ(delegate.hides, 1);
    EXPECT_FALSE(player.View().HasPlayButton());
    // A load after Hide is ignored, so the address keeps the first id, 123.
    player.Load("456");
    EXPECT_EQ(player.PageAddress(), "https://player.vimeo.com/video/123?autoplay=1");
}

TEST(HostedVideoPlayerTest, ShowsItsThumbnailAndOpensItsPageThroughTheHost) {
    TestFolder folder;
    // Makes a one-frame red picture of 32 by 24 pixels, so that size and colour can be checked
    // after decoding.
    ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i color=c=0xff0000:s=32x24 -frames:v 1 " +
                        test::Quote(folder / "thumb.png")),
              0);
    const std::string png = test::ReadBytes(folder / "thumb.png");
    test::HttpTestServer server;
    // The id is captured from the path. Any id but "good" gets a 404 whose body is HTML, so
    // neither the status nor the content passes for a picture.
    server.server.Get(R"(/vi/(\w+)/thumb.png)", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.matches[1] == "good") {
            response.set_content(png, "image/png");
        } else {
            response.status = 404;
            response.set_content("<html>not here</html>", "text/html");
        }
    });
    server.Start();
    test::RecordingOpener opener;
    LinuxHost host;
    host.SetUrlOpener(UrlOpener(opener.Program()));
    HostedVideoService service = HostedVideoService::YouTube();
    // The id takes the place of %s, so "good" is fetched from /vi/good/thumb.png on the test
    // server. Only the thumbnail is redirected; the page keeps the service's own address, which
    // the opener is checked for below.
    service.thumbnailAddress = server.Url("/vi/%s/thumb.png");

    ZVYoutubePlayer player(host.HostedVideoServices(), nullptr, service);
    player.Load("good");
    ZVPlayerView::Picture picture;
    bool shown = false;
    // The result is latched because the wait asks its predicate once more after the loop ends.
    // Without that, a second UpdatePicture with nothing new to hand over could turn a success into
    // a failure.
    ASSERT_TRUE(test::DeliverUntil(host, [&] { return shown = shown || player.View().UpdatePicture(picture); }));
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(picture.height, 24);
    // Four bytes a pixel without row padding: 32 * 24 * 4 = 3072. The first three are the red,
    // green and blue of the top left pixel, with a margin of 2 for rounding in colour conversion.
    ASSERT_EQ(picture.rgba.size(), 32u * 24u * 4u);
    EXPECT_NEAR(picture.rgba[0], 255, 2);
    EXPECT_NEAR(picture.rgba[1], 0, 2);
    EXPECT_NEAR(picture.rgba[2], 0, 2);

    player.View().PressPlayButton();
    EXPECT_EQ(opener.Recorded(std::chrono::seconds(10)), "1\nhttps://www.youtube.com/embed/good?autoplay=1&fs=0\n");

    // A thumbnail that is not there leaves the player without a picture.
    ZVYoutubePlayer missing(host.HostedVideoServices(), nullptr, service);
    missing.Load("gone");
    ZVPlayerView::Picture none;
    // Here the wait is expected to run out, so its limit is 1.5 s instead of the default 20 s.
    EXPECT_FALSE(test::DeliverUntil(host, [&] { return missing.View().UpdatePicture(none); },
                                    std::chrono::milliseconds(1500)));
    // The page can still be opened when the thumbnail fails.
    EXPECT_TRUE(missing.View().HasPlayButton());
}

}  // namespace host_media_players_test
}  // namespace zavra::platform
