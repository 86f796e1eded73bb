#include "platform/linux/ZVAudioPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Log.h"
#include "platform/linux/MediaDecoder.h"

namespace zavra::platform {

// What the opening thread, the audio thread and the player share, under
// `mutex`. The opening thread writes `decoder` before it sets `opened`;
// from then on the decoder is used under the mutex only.
struct ZVAudioPlayer::Sound {
    std::mutex mutex;
    MediaDecoder decoder;
    // Set, under the mutex, when the player lets the sound go: the opening
    // stops, and attaches nothing from then on.
    std::atomic<bool> cancelled{false};
    // Set by the opening thread as its last step.
    std::atomic<bool> ended{false};
    bool opening = true;
    bool opened = false;
    // The mixer's source, once attached: whoever takes it detaches it, the
    // player as it lets the sound go or the opening thread when it attached
    // a sound already let go.
    uint64_t mixerSource = 0;
    double duration = 0.0;
    std::vector<float> pending;  // decoded samples not yet output
    size_t pendingOffset = 0;
    int64_t framesOut = 0;       // output frames since `positionBase`
    double positionBase = 0.0;
    bool playing = false;
    bool looping = false;
    // Set once the sound is the mixer's and its begin, if any, is on its
    // way: the mixer plays nothing of it before.
    bool started = false;
    float volume = 1.0f;
    // Called on the audio thread when a sound that plays once has ended.
    std::function<void()> onEnd;
    // Called on the opening thread when a sound that was asked to play once
    // starts.
    std::function<void()> onBegin;

    // The sound may still play: it is open, or on its way.
    bool Alive() const { return opening || opened; }

    double Position() const {
        if (!opened) return opening ? positionBase : 0.0;
        return std::min(positionBase + double(framesOut) / kSampleRate, duration);
    }

    void SeekLocked(double seconds) {
        if (!opened) {
            // Sought once the file is open.
            positionBase = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
            framesOut = 0;
            return;
        }
        seconds = std::clamp(seconds, 0.0, duration);
        decoder.Seek(seconds);
        pending.clear();
        pendingOffset = 0;
        positionBase = seconds;
        framesOut = 0;
    }

    // Adds `frames` stereo frames into `mix`; the audio thread's one job.
    void Fill(float* mix, int frames) {
        std::lock_guard lock(mutex);
        int written = 0;
        bool restartedEmpty = false;
        while (playing && started && written < frames) {
            if (pendingOffset >= pending.size()) {
                pending.clear();
                pendingOffset = 0;
                double time = 0.0;
                DecodedVideoFrame unused;
                if (decoder.Next(pending, time, unused) == MediaDecoder::Result::End) {
                    // A loop over a sound that yields nothing would spin.
                    if (looping && !restartedEmpty) {
                        SeekLocked(0.0);
                        restartedEmpty = true;
                        continue;
                    }
                    playing = false;
                    positionBase = duration;
                    framesOut = 0;
                    if (onEnd) onEnd();
                    break;
                }
                continue;
            }
            restartedEmpty = false;
            const size_t available = (pending.size() - pendingOffset) / MediaDecoder::kChannels;
            const size_t take = std::min<size_t>(available, size_t(frames - written));
            const float* source = pending.data() + pendingOffset;
            float* target = mix + size_t(written) * MediaDecoder::kChannels;
            for (size_t i = 0; i < take * MediaDecoder::kChannels; ++i) target[i] += source[i] * volume;
            pendingOffset += take * MediaDecoder::kChannels;
            written += int(take);
            framesOut += int64_t(take);
        }
    }

    // The sound will not play: what was asked of it is dropped.
    void GiveUp() {
        std::lock_guard lock(mutex);
        opening = false;
        opened = false;
        playing = false;
        positionBase = 0.0;
        framesOut = 0;
    }

    // The opening thread: opens the file, applies what was asked meanwhile
    // and hands the sound to the mixer.
    void Open(const std::string& path) {
        std::string error;
        MediaDecoder::Options options;
        options.sampleRate = kSampleRate;
        options.cancelled = &cancelled;
        if (!decoder.Open(path, options, error)) {
            {
                // Under the lock, which the player takes to let the sound go:
                // once it has, the opening (which it no longer waits for)
                // says nothing more.
                std::lock_guard lock(mutex);
                if (!cancelled.load()) {
                    Log(kLogError, kLogTagCore, StringFormat("Failed to play '%s', error: '%s'", path, error));
                }
            }
            GiveUp();
            return;
        }
        {
            std::lock_guard lock(mutex);
            if (cancelled.load()) return;
            const double known = decoder.Duration();
            duration = known > 0.0 ? known : 0.0;
            opened = true;
            if (positionBase > 0.0) SeekLocked(positionBase);
        }
        const uint64_t id = AudioMixer::Attach([this](float* mix, int frames) { Fill(mix, frames); });
        // Without a sound output the sound is skipped, as the mixer has said.
        if (id == 0) {
            GiveUp();
            return;
        }
        {
            std::lock_guard lock(mutex);
            if (!cancelled.load()) {
                mixerSource = id;
                opening = false;
                started = true;
                // A Play that came while the file was opened begins now,
                // before the mixer can end the sound.
                if (playing && !looping && onBegin) onBegin();
                return;
            }
        }
        // Let go while it was being attached: nobody else detaches it.
        AudioMixer::Detach(id);
    }
};

ZVAudioPlayer::ZVAudioPlayer(ZVMuteController& muteController, MediaDelivery deliver)
    : muteController_(muteController), deliver_(std::move(deliver)), self_(std::make_shared<ZVAudioPlayer*>(this)) {
    NotificationCenter& center = muteController_.Center();
    muteToken_ = center.AddObserver(kMuteControllerDidMuteNotification, &muteController_,
                                    [this](const Notification&) { SetVolume(0.0f); });
    unmuteToken_ = center.AddObserver(kMuteControllerDidUnmuteNotification, &muteController_,
                                      [this](const Notification&) { SetVolume(1.0f); });
}

ZVAudioPlayer::~ZVAudioPlayer() {
    muteToken_.Reset();
    unmuteToken_.Reset();
    CloseSound();
}

void ZVAudioPlayer::CloseSound() {
    if (!sound_) return;
    uint64_t source = 0;
    {
        std::lock_guard lock(sound_->mutex);
        sound_->cancelled.store(true);
        source = std::exchange(sound_->mixerSource, 0);
    }
    // Detaching waits for the audio thread to leave the sound.
    AudioMixer::Detach(source);
    // The opening stops at FFmpeg's next read, but FFmpeg first winds up
    // what it has read, which for a large file without sound takes a tenth
    // of a second and far more on a busy machine: the thread is not waited
    // for here unless it has ended.
    if (opener_.joinable()) {
        AudioMixer::JoinLater(std::move(opener_), std::shared_ptr<const std::atomic<bool>>(sound_, &sound_->ended));
    }
    sound_.reset();
}

void ZVAudioPlayer::Load(const std::string& path) {
    CloseSound();
    ++generation_;
    auto sound = std::make_shared<Sound>();
    sound->volume = muteController_.IsMuted() ? 0.0f : 1.0f;
    const uint64_t generation = generation_;
    sound->onEnd = [deliver = deliver_, generation, weakSelf = std::weak_ptr<ZVAudioPlayer*>(self_)] {
        if (weakSelf.expired()) return;
        deliver([weakSelf, generation] {
            if (auto self = weakSelf.lock()) (*self)->PostEnd(generation);
        });
    };
    sound->onBegin = [deliver = deliver_, generation, weakSelf = std::weak_ptr<ZVAudioPlayer*>(self_)] {
        deliver([weakSelf, generation] {
            if (auto self = weakSelf.lock()) (*self)->PostBegin(generation);
        });
    };
    sound_ = sound;
    opener_ = std::thread([sound, path] {
        sound->Open(path);
        AudioMixer::ThreadEnds();
        sound->ended.store(true);
    });
}

void ZVAudioPlayer::PostEnd(uint64_t generation) {
    // An end noticed before the last Load belongs to a sound that is gone.
    if (generation != generation_ || !sound_) return;
    if (IsLooping()) return;
    muteController_.Center().Post(kAudioPlayerPlaybackDidEndNotification, this);
}

void ZVAudioPlayer::PostBegin(uint64_t generation) {
    if (generation != generation_ || !sound_) return;
    muteController_.Center().Post(kAudioPlayerPlaybackWillBeginNotification, this);
}

void ZVAudioPlayer::Play() {
    if (!sound_) return;
    bool begins = false;
    {
        std::lock_guard lock(sound_->mutex);
        if (!sound_->Alive()) return;
        // A sound that has played to its end starts again from the start.
        if (sound_->opened && sound_->Position() >= sound_->duration && sound_->duration > 0.0) {
            sound_->SeekLocked(0.0);
        }
        sound_->playing = true;
        // A sound still on its way begins once it starts.
        begins = sound_->started && !sound_->looping;
    }
    if (begins) muteController_.Center().Post(kAudioPlayerPlaybackWillBeginNotification, this);
}

void ZVAudioPlayer::Pause() {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    sound_->playing = false;
}

void ZVAudioPlayer::Stop() {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    if (!sound_->Alive()) return;
    sound_->playing = false;
    sound_->SeekLocked(0.0);
}

void ZVAudioPlayer::SeekTo(double seconds) {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    if (!sound_->Alive()) return;
    sound_->SeekLocked(seconds);
}

double ZVAudioPlayer::Duration() const {
    if (!sound_) return 0.0;
    std::lock_guard lock(sound_->mutex);
    return sound_->opened ? sound_->duration : 0.0;
}

double ZVAudioPlayer::Position() const {
    if (!sound_) return 0.0;
    std::lock_guard lock(sound_->mutex);
    return sound_->Position();
}

bool ZVAudioPlayer::IsPlaying() const {
    if (!sound_) return false;
    std::lock_guard lock(sound_->mutex);
    return sound_->playing;
}

bool ZVAudioPlayer::IsLooping() const {
    if (!sound_) return false;
    std::lock_guard lock(sound_->mutex);
    return sound_->Alive() && sound_->looping;
}

void ZVAudioPlayer::SetLooping(bool looping) {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    if (sound_->Alive()) sound_->looping = looping;
}

float ZVAudioPlayer::Volume() const {
    if (!sound_) return 0.0f;
    std::lock_guard lock(sound_->mutex);
    return sound_->Alive() ? sound_->volume : 0.0f;
}

void ZVAudioPlayer::SetVolume(float volume) {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    sound_->volume = std::clamp(volume, 0.0f, 1.0f);
}

bool ZVAudioPlayer::IsOpening() const {
    if (!sound_) return false;
    std::lock_guard lock(sound_->mutex);
    return sound_->opening;
}

}  // namespace zavra::platform
