#include "platform/linux/ZVAudioPlayer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Log.h"
#include "platform/linux/MediaDecoder.h"

namespace zavra::platform {

// What the audio thread and the player share, under `mutex`.
struct ZVAudioPlayer::Sound {
    std::mutex mutex;
    MediaDecoder decoder;
    double duration = 0.0;
    std::vector<float> pending;  // decoded samples not yet output
    size_t pendingOffset = 0;
    int64_t framesOut = 0;       // output frames since `positionBase`
    double positionBase = 0.0;
    bool playing = false;
    bool looping = false;
    float volume = 1.0f;
    // Called on the audio thread when a sound that plays once has ended.
    std::function<void()> onEnd;

    double Position() const { return std::min(positionBase + double(framesOut) / kSampleRate, duration); }

    void SeekLocked(double seconds) {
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
        while (playing && written < frames) {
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
    // Detaching waits for the audio thread to leave the sound.
    AudioMixer::Detach(mixerSource_);
    mixerSource_ = 0;
    sound_.reset();
}

void ZVAudioPlayer::Load(const std::string& path) {
    CloseSound();
    ++generation_;
    auto sound = std::make_shared<Sound>();
    std::string error;
    MediaDecoder::Options options;
    options.sampleRate = kSampleRate;
    if (!sound->decoder.Open(path, options, error)) {
        Log(kLogError, kLogTagCore, StringFormat("Failed to play '%s', error: '%s'", path, error));
        return;
    }
    const double duration = sound->decoder.Duration();
    sound->duration = duration > 0.0 ? duration : 0.0;
    sound->volume = muteController_.IsMuted() ? 0.0f : 1.0f;
    const uint64_t generation = generation_;
    sound->onEnd = [deliver = deliver_, generation, weakSelf = std::weak_ptr<ZVAudioPlayer*>(self_)] {
        if (weakSelf.expired()) return;
        deliver([weakSelf, generation] {
            if (auto self = weakSelf.lock()) (*self)->PostEnd(generation);
        });
    };
    Sound* raw = sound.get();
    mixerSource_ = AudioMixer::Attach([raw](float* mix, int frames) { raw->Fill(mix, frames); });
    // Without a sound output the sound is skipped, as the mixer has said.
    if (mixerSource_ == 0) return;
    sound_ = std::move(sound);
}

void ZVAudioPlayer::PostEnd(uint64_t generation) {
    // An end noticed before the last Load belongs to a sound that is gone.
    if (generation != generation_ || !sound_) return;
    if (IsLooping()) return;
    muteController_.Center().Post(kAudioPlayerPlaybackDidEndNotification, this);
}

void ZVAudioPlayer::Play() {
    if (!sound_) return;
    if (!IsLooping()) muteController_.Center().Post(kAudioPlayerPlaybackWillBeginNotification, this);
    {
        std::lock_guard lock(sound_->mutex);
        // A sound that has played to its end starts again from the start.
        if (sound_->Position() >= sound_->duration && sound_->duration > 0.0) sound_->SeekLocked(0.0);
        sound_->playing = true;
    }
}

void ZVAudioPlayer::Pause() {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    sound_->playing = false;
}

void ZVAudioPlayer::Stop() {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    sound_->playing = false;
    sound_->SeekLocked(0.0);
}

void ZVAudioPlayer::SeekTo(double seconds) {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    sound_->SeekLocked(seconds);
}

double ZVAudioPlayer::Duration() const { return sound_ ? sound_->duration : 0.0; }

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
    return sound_->looping;
}

void ZVAudioPlayer::SetLooping(bool looping) {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    sound_->looping = looping;
}

float ZVAudioPlayer::Volume() const {
    if (!sound_) return 0.0f;
    std::lock_guard lock(sound_->mutex);
    return sound_->volume;
}

void ZVAudioPlayer::SetVolume(float volume) {
    if (!sound_) return;
    std::lock_guard lock(sound_->mutex);
    sound_->volume = std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace zavra::platform
