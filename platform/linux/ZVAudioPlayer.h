#pragma once
// Plays one local sound file (background music, voice-over): FFmpeg decodes
// it on SDL's audio thread into the process's sound output (AudioMixer).
// Follows the shared mute switch: the volume is 0.0 while muted and 1.0
// after an unmute, and each Load starts at the switch's current state.
//
// A sound that plays once announces itself: Play posts
// "ZVAudioPlayerAutoplayHackPlaybackWillBeginNotification" and its end posts
// "ZVAudioPlayerAutoplayHackPlaybackDidEndNotification", both with the player
// as sender; a looping sound posts neither. The end is noticed on the audio
// thread and posted through the delivery function, so it arrives on the
// thread that drains it (the main loop); so does the begin of a Play that
// came while the file was being opened, once the sound starts.
//
// Load returns at once: the file is opened on a thread of the player's own
// (FFmpeg reads up to MediaDecoder::kOpenReadLimit bytes of it to find its
// streams), so the thread that drives the player (the frame thread) never
// waits for a large or slow file, neither there nor when the sound goes
// (another Load, the player's end) while the file is still being opened: the
// opening is cancelled and left to end by itself. Until the file is open
// (IsOpening) the player keeps what it is told: Play, Pause, Stop, SeekTo,
// looping and volume take effect when the sound starts; Duration is 0 and
// Position the position sought.
//
// A file that cannot be opened or has no decodable sound leaves the player
// without a sound: the failure is logged with the file's name, later
// operations do nothing, Duration and Position are 0, IsPlaying false and
// IsPaused true. Such a player posts nothing on Play: a begin without a
// sound would have no end, and whoever holds still while a sound plays
// (autoplay) would wait for ever. Without a sound output (AudioMixer) every
// sound is skipped the same way, quietly: the mixer has said once that
// nothing is heard.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/AudioMixer.h"
#include "platform/linux/NotificationCenter.h"
#include "platform/linux/ZVMediaPlayer.h"
#include "platform/linux/ZVMuteController.h"

namespace zavra::platform {

inline constexpr const char* kAudioPlayerPlaybackWillBeginNotification =
    "ZVAudioPlayerAutoplayHackPlaybackWillBeginNotification";
inline constexpr const char* kAudioPlayerPlaybackDidEndNotification =
    "ZVAudioPlayerAutoplayHackPlaybackDidEndNotification";

class ZVAudioPlayer final : public ZVMediaPlayer {
public:
    static constexpr int32_t kSampleRate = AudioMixer::kSampleRate;

    // The mute controller outlives the player; notifications go to its hub.
    ZVAudioPlayer(ZVMuteController& muteController, MediaDelivery deliver);
    ~ZVAudioPlayer() override;

    void Load(const std::string& path) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SeekTo(double seconds) override;
    void Show() override {}
    void Hide() override {}
    double Duration() const override;
    double Position() const override;
    bool IsPlaying() const override;
    bool IsPaused() const override { return !IsPlaying(); }
    bool IsLooping() const override;
    void SetLooping(bool looping) override;
    float Volume() const override;
    void SetVolume(float volume) override;

    // Whether the file of the last Load is still being opened.
    bool IsOpening() const;

    struct Sound;

private:
    void CloseSound();
    void PostBegin(uint64_t generation);
    void PostEnd(uint64_t generation);

    ZVMuteController& muteController_;
    MediaDelivery deliver_;
    // Present from Load on while the sound may still play; shared with the
    // opening thread and the audio thread.
    std::shared_ptr<Sound> sound_;
    // Opens the file of the last Load; joined when the sound goes, or handed
    // to the mixer to join once it ends (AudioMixer::JoinLater).
    std::thread opener_;
    uint64_t generation_ = 0;
    // Lets delivered end calls find out whether the player still exists.
    std::shared_ptr<ZVAudioPlayer*> self_;
    NotificationCenter::Token muteToken_;
    NotificationCenter::Token unmuteToken_;
};

}  // namespace zavra::platform
