#pragma once
// Plays one local video file: a thread of the player's own decodes it with
// FFmpeg ahead of the playback clock, publishes each frame when its time
// comes (the view's picture, which the window draws over the canvas) and
// queues the sound to an SDL audio device. The clock is the steady clock,
// started by Play and held by Pause; Seek moves it and shows the frame at the
// new time also while paused.
//
// At its end a movie stops (IsPlaying false, Position the duration); it does
// not loop and posts nothing. A file that cannot be played leaves Duration
// not a number and the player paused: Play then does nothing, so the movie
// never looks as if it were playing. Position is not a number before Load.

#include <memory>
#include <string>

#include "platform/linux/ZVMediaPlayer.h"

namespace zavra::platform {

class ZVMoviePlayer final : public ZVVisibleMediaPlayer {
public:
    explicit ZVMoviePlayer(ZVVisibleMediaPlayerDelegate* delegate = nullptr);
    ~ZVMoviePlayer() override;

    void Load(const std::string& path) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    // Whole thousandths of a second.
    void SeekTo(double seconds) override;
    double Duration() const override;
    double Position() const override;
    bool IsPlaying() const override;
    bool IsPaused() const override { return !IsPlaying(); }
    bool IsLooping() const override { return false; }
    void SetLooping(bool) override {}
    float Volume() const override;
    void SetVolume(float volume) override;
    ZVPlayerView& View() override;

    struct Playback;

private:
    class PictureView;
    std::unique_ptr<PictureView> view_;
    std::shared_ptr<Playback> playback_;
    float volume_ = 1.0f;
};

}  // namespace zavra::platform
