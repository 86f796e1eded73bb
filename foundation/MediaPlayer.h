#pragma once
// A player of one video or sound for the viewer, made by the platform host
// (HostInterface::CreateMediaPlayer); the caller owns it. Times are whole
// milliseconds.

#include <cstdint>
#include <string>

namespace zavra {

enum MediaType : int32_t {
    kMediaYouTubeVideo = 0,
    kMediaVimeoVideo = 1,
    kMediaLocalVideo = 2,
    kMediaLocalAudio = 3,
};

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // A file path for local media, the hosted video's address otherwise.
    virtual void Load(const std::string& source) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void SeekTo(int32_t positionMs) = 0;
    virtual int32_t GetDuration() = 0;
    virtual int32_t GetPosition() = 0;
    // The media type given at creation.
    virtual int32_t GetType() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsPaused() = 0;
    virtual bool IsLooping() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void SetLooping(bool looping) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

}  // namespace zavra
