#pragma once
// Players of videos hosted by a video service (YouTube, Vimeo). With no
// browser engine in the window, a hosted video shows its thumbnail with a
// play button; pressing it opens the video's embed page in the user's
// browser through the host's link opener. Playback queries answer as a
// player that plays nothing: Duration and Position 0, Volume 1.0, every state
// query false; Play, Pause, Stop and Seek do nothing.
//
// The video id becomes part of the page's address, so only ids made of
// letters, digits, "-" and "_" are taken; any other id is refused with a
// log line and the player shows no page. Hide closes the player for good.
// Frame thread only; the thumbnail arrives through the host's request
// queue, on the same thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/ZVMediaPlayer.h"

namespace zavra::platform {

struct HostedVideoService {
    // "https://<host>/embed/%s?autoplay=1&fs=0" style: "%s" is the id.
    std::string embedAddress;
    // Where the thumbnail image of an id lies ("%s" is the id); empty when
    // the service has none to offer by id.
    std::string thumbnailAddress;

    static HostedVideoService YouTube();
    static HostedVideoService Vimeo();
};

// What a hosted player needs of the host: fetching the thumbnail (calls back
// with the path of the saved image, empty on failure) and opening a page.
struct HostedVideoHost {
    std::function<void(const std::string& url, std::function<void(const std::string& savedPath)>)> fetch;
    std::function<bool(const std::string& url)> openPage;
};

// True for ids the embed address may carry.
bool IsSafeVideoId(const std::string& id);

class ZVHostedVideoPlayer : public ZVVisibleMediaPlayer {
public:
    ZVHostedVideoPlayer(HostedVideoService service, HostedVideoHost host, ZVVisibleMediaPlayerDelegate* delegate);
    ~ZVHostedVideoPlayer() override;

    void Load(const std::string& id) override;
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void SeekTo(double) override {}
    void Hide() override;
    double Duration() const override { return 0.0; }
    double Position() const override { return 0.0; }
    bool IsPlaying() const override { return false; }
    bool IsPaused() const override { return false; }
    bool IsLooping() const override { return false; }
    void SetLooping(bool) override {}
    float Volume() const override { return 1.0f; }
    void SetVolume(float) override {}
    ZVPlayerView& View() override;

    // The page the play button opens; empty before a good Load.
    const std::string& PageAddress() const { return page_; }

    struct Shared;

private:
    class PictureView;
    HostedVideoService service_;
    HostedVideoHost host_;
    std::string page_;
    bool closed_ = false;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<PictureView> view_;
};

class ZVYoutubePlayer final : public ZVHostedVideoPlayer {
public:
    ZVYoutubePlayer(HostedVideoHost host, ZVVisibleMediaPlayerDelegate* delegate,
                    HostedVideoService service = HostedVideoService::YouTube())
        : ZVHostedVideoPlayer(std::move(service), std::move(host), delegate) {}
};

class ZVVimeoPlayer final : public ZVHostedVideoPlayer {
public:
    ZVVimeoPlayer(HostedVideoHost host, ZVVisibleMediaPlayerDelegate* delegate,
                  HostedVideoService service = HostedVideoService::Vimeo())
        : ZVHostedVideoPlayer(std::move(service), std::move(host), delegate) {}
};

}  // namespace zavra::platform
