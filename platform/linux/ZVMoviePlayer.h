#pragma once
// Plays one local video file: a thread of the player's own decodes it with
// FFmpeg ahead of the playback clock, publishes each frame when its time
// comes (the view's picture, which the window draws over the canvas) and
// queues the sound to an SDL audio device. The clock is the steady clock,
// started by Play and held by Pause; Seek moves it and shows the frame at the
// new time also while paused.
//
// Load returns at once: the file is opened on the player's thread, and while
// it opens (IsOpening) the player keeps what it is told (Play, Pause, Stop,
// SeekTo, SetVolume) for when it is open; Duration is not a number and
// IsPlaying false until then. Letting a movie go (another Load, the
// player's end) waits neither for its opening nor for its decoding.
//
// At its end a movie stops (IsPlaying false, Position the duration); it does
// not loop and posts nothing. A file that cannot be played leaves Duration
// not a number and the player paused: Play then does nothing, so the movie
// never looks as if it were playing. Position is not a number before Load.

#include <memory>
#include <string>
#include <thread>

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
    // The file is still being opened.
    bool IsOpening() const;

    struct Playback;

private:
    class PictureView;
    // Stops the loaded movie, if any, and lets it go.
    void LetGo();

    std::unique_ptr<PictureView> view_;
    std::shared_ptr<Playback> playback_;
    // The loaded movie's thread.
    std::thread thread_;
    float volume_ = 1.0f;
};

}  // namespace zavra::platform
