#pragma once
// The shell's player protocol, shared by the movie player (local video), the
// audio player (local sound) and the two hosted-video players. Times are
// seconds. The engine reaches them through the host (MediaPlayerImpl), which
// converts its milliseconds; the window shows the visible ones.
//
// Players keep no thread of the caller's: each operation runs on the calling
// thread (the frame thread). Decoding and sound output run on threads of the
// player's own; what they report comes back through the delivery function
// the factory was given, to the thread that drains it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zavra::platform {

class ZVMediaPlayer {
public:
    virtual ~ZVMediaPlayer() = default;

    // A local file path (movie, audio) or a hosted video id.
    virtual void Load(const std::string& source) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void SeekTo(double seconds) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual double Duration() const = 0;
    virtual double Position() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    virtual bool IsLooping() const = 0;
    virtual void SetLooping(bool looping) = 0;
    // 0.0 silent to 1.0 full.
    virtual float Volume() const = 0;
    virtual void SetVolume(float volume) = 0;
};

// What a visible player shows in the window: a picture (the movie's current
// frame, a hosted video's thumbnail) and, for hosted videos, a play button
// that opens the video's page. Read on the thread that draws the window.
class ZVPlayerView {
public:
    struct Picture {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> rgba;  // rows top first
        // Grows whenever the picture changes, so the window uploads it once.
        uint64_t serial = 0;
    };

    virtual ~ZVPlayerView() = default;
    // Copies the picture when its serial differs from `picture.serial`;
    // false when there is nothing new (or nothing at all).
    virtual bool UpdatePicture(Picture& picture) const = 0;
    virtual bool HasPlayButton() const { return false; }
    // The user pressed the play button.
    virtual void PressPlayButton() {}
};

class ZVVisibleMediaPlayer;

// The window controller: places a visible player's view over the canvas and
// takes it away.
class ZVVisibleMediaPlayerDelegate {
public:
    virtual ~ZVVisibleMediaPlayerDelegate() = default;
    virtual void ShowMediaPlayer(ZVVisibleMediaPlayer& player) = 0;
    virtual void HideMediaPlayer(ZVVisibleMediaPlayer& player) = 0;
};

class ZVVisibleMediaPlayer : public ZVMediaPlayer {
public:
    virtual ZVPlayerView& View() = 0;
    // Not owned; the delegate outlives the player or is reset first.
    void SetDelegate(ZVVisibleMediaPlayerDelegate* delegate) { delegate_ = delegate; }
    ZVVisibleMediaPlayerDelegate* Delegate() const { return delegate_; }

    void Show() override {
        if (delegate_ != nullptr) delegate_->ShowMediaPlayer(*this);
    }
    void Hide() override {
        if (delegate_ != nullptr) delegate_->HideMediaPlayer(*this);
    }

private:
    ZVVisibleMediaPlayerDelegate* delegate_ = nullptr;
};

// Hands a call to the thread that owns the players (the main loop).
using MediaDelivery = std::function<void(std::function<void()>)>;

}  // namespace zavra::platform
