#pragma once
// The engine's MediaPlayer over a shell player: the host wraps every player
// it creates in one. Engine times are whole milliseconds, the shell's are
// seconds; a player-less wrapper (an unknown media type, a factory that had
// none) does nothing and answers 0 or false. Frame thread only.

#include <memory>

#include "foundation/MediaPlayer.h"
#include "platform/linux/ZVMediaPlayer.h"

namespace zavra::platform {

// Seconds to whole milliseconds, truncated toward zero. An unknown time (not
// a number) gives the smallest 32-bit integer, the value callers know as
// "not known yet"; times beyond the 32-bit range are clamped to it.
int32_t SecondsToMilliseconds(double seconds);

class MediaPlayerImpl final : public MediaPlayer {
public:
    MediaPlayerImpl(int32_t mediaType, std::unique_ptr<ZVMediaPlayer> player);

    void Load(const std::string& source) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SeekTo(int32_t positionMs) override;
    int32_t GetDuration() override;
    int32_t GetPosition() override;
    int32_t GetType() override { return type_; }
    bool IsPlaying() override;
    bool IsPaused() override;
    bool IsLooping() override;
    void SetVolume(float volume) override;
    void SetLooping(bool looping) override;
    void Show() override;
    void Hide() override;

    ZVMediaPlayer* Player() const { return player_.get(); }

private:
    int32_t type_;
    std::unique_ptr<ZVMediaPlayer> player_;
};

}  // namespace zavra::platform
