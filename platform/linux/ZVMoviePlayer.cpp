#include "platform/linux/ZVMoviePlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "foundation/Log.h"
#include "platform/linux/AudioMixer.h"
#include "platform/linux/MediaDecoder.h"

namespace zavra::platform {

namespace {

constexpr int32_t kSampleRate = AudioMixer::kSampleRate;
// Frames decoded ahead of the clock, and seconds of sound queued ahead.
constexpr size_t kFramesAhead = 3;
constexpr double kSoundAheadSeconds = 0.3;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// One loaded movie: what its thread (which opens the file, then decodes it)
// shares with the player and the audio thread, under `mutex`. The decoder is
// the thread's alone.
struct ZVMoviePlayer::Playback {
    std::mutex mutex;
    std::condition_variable wake;
    MediaDecoder decoder;
    // Set, under the mutex, when the player lets the movie go: the opening
    // stops at FFmpeg's next read, the decoding at its next frame, and
    // nothing is attached or logged from then on.
    std::atomic<bool> stopping{false};
    // Set by the thread as its last step.
    std::atomic<bool> ended{false};
    bool opening = true;
    bool opened = false;
    double duration = std::numeric_limits<double>::quiet_NaN();
    // The clock: `base` seconds when paused or not open yet, base + (now -
    // startedAt) playing.
    double base = 0.0;
    double startedAt = 0.0;
    // Asked to play; it plays once open.
    bool playing = false;
    bool decoderEnded = false;
    std::optional<double> seekTo;
    // The next decoded frame is shown at once (after a load or seek), also
    // while paused.
    bool showNext = true;
    std::deque<DecodedVideoFrame> frames;
    ZVPlayerView::Picture picture;
    float volume = 1.0f;
    // Decoded sound not yet heard, interleaved stereo.
    std::deque<float> sound;
    // The mixer's source, once attached: whoever takes it detaches it, the
    // player as it lets the movie go or the thread when it attached a movie
    // already let go.
    uint64_t mixerSource = 0;

    double ClockLocked() const {
        const double time = playing && opened ? base + (SteadySeconds() - startedAt) : base;
        return std::isnan(duration) ? time : std::min(time, duration);
    }

    // On the audio thread: the sound of a playing movie, at its volume.
    void MixSound(float* mix, int frames) {
        std::lock_guard lock(mutex);
        if (!playing) return;
        const size_t count = std::min(sound.size(), size_t(frames) * MediaDecoder::kChannels);
        for (size_t i = 0; i < count; ++i) mix[i] += sound[i] * volume;
        sound.erase(sound.begin(), sound.begin() + long(count));
    }

    // The thread: opens the file, then decodes until the movie is let go.
    void Open(const std::string& path);
    void Run();
    void SeekLocked(double seconds);
    bool DecodeAheadLocked(std::unique_lock<std::mutex>& lock);
    void PresentDueLocked();
    void FinishIfEndedLocked();
};

void ZVMoviePlayer::Playback::Open(const std::string& path) {
    MediaDecoder::Options options;
    options.audio = true;
    options.video = true;
    options.sampleRate = kSampleRate;
    options.cancelled = &stopping;
    std::string error;
    const bool open = decoder.Open(path, options, error);
    {
        std::lock_guard lock(mutex);
        opening = false;
        if (stopping.load()) return;
        if (!open) {
            // Under the lock, which the player takes to let the movie go:
            // once it has, the opening (which it no longer waits for) says
            // nothing more.
            Log(kLogError, kLogTagCore, StringFormat("Failed to play '%s', error: '%s'", path, error));
            playing = false;
            base = 0.0;
            return;
        }
        duration = decoder.Duration();
        opened = true;
        // What was asked while the file opened: a position, a Play (whose
        // clock starts now).
        startedAt = SteadySeconds();
        if (base > 0.0 && !seekTo) seekTo = base;
    }
    if (decoder.HasAudio()) {
        // Without a sound output the movie plays silent.
        const uint64_t id = AudioMixer::Attach([this](float* mix, int frames) { MixSound(mix, frames); });
        bool attached = false;
        {
            std::lock_guard lock(mutex);
            if (!stopping.load()) {
                mixerSource = id;
                attached = true;
            }
        }
        // Let go while it was being attached: nobody else detaches it.
        if (!attached) AudioMixer::Detach(id);
    }
    Run();
}

void ZVMoviePlayer::Playback::SeekLocked(double seconds) {
    decoder.Seek(seconds);
    frames.clear();
    decoderEnded = false;
    sound.clear();
    base = seconds;
    startedAt = SteadySeconds();
    showNext = true;
}

// Decodes one output when more is wanted; false when nothing was decoded.
bool ZVMoviePlayer::Playback::DecodeAheadLocked(std::unique_lock<std::mutex>& lock) {
    const double queuedSound = double(sound.size()) / (kSampleRate * MediaDecoder::kChannels);
    const bool wantFrames = decoder.HasVideo() && frames.size() < kFramesAhead;
    const bool wantSound = mixerSource != 0 && queuedSound < kSoundAheadSeconds;
    if (decoderEnded || (!wantFrames && !wantSound)) return false;
    std::vector<float> samples;
    double soundTime = 0.0;
    DecodedVideoFrame frame;
    // Decoding runs without the lock, so the player's queries stay quick.
    lock.unlock();
    const MediaDecoder::Result result = decoder.Next(samples, soundTime, frame);
    lock.lock();
    if (seekTo) return true;  // what was decoded belongs before the seek
    switch (result) {
        case MediaDecoder::Result::End:
            decoderEnded = true;
            break;
        case MediaDecoder::Result::Video:
            frames.push_back(std::move(frame));
            break;
        case MediaDecoder::Result::Audio:
            if (mixerSource != 0) sound.insert(sound.end(), samples.begin(), samples.end());
            break;
    }
    return true;
}

void ZVMoviePlayer::Playback::PresentDueLocked() {
    const double now = ClockLocked();
    while (!frames.empty() && (frames.front().time <= now + 1e-3 || showNext)) {
        showNext = false;
        DecodedVideoFrame& frame = frames.front();
        picture.width = frame.width;
        picture.height = frame.height;
        picture.rgba = std::move(frame.rgba);
        ++picture.serial;
        frames.pop_front();
    }
}

void ZVMoviePlayer::Playback::FinishIfEndedLocked() {
    if (!playing || !decoderEnded || !frames.empty()) return;
    const bool soundLeft = !sound.empty();
    const double now = ClockLocked();
    // With a known duration the clock must reach it; without one, the sound
    // must have been heard.
    if (std::isnan(duration) ? soundLeft : now < duration) return;
    base = std::isnan(duration) ? now : duration;
    playing = false;
}

void ZVMoviePlayer::Playback::Run() {
    std::unique_lock lock(mutex);
    while (!stopping.load()) {
        if (seekTo) {
            const double target = *seekTo;
            seekTo.reset();
            SeekLocked(target);
        }
        const bool decoded = DecodeAheadLocked(lock);
        if (stopping.load()) break;
        PresentDueLocked();
        FinishIfEndedLocked();
        if (decoded) continue;
        // Nothing to decode: sleep until the next frame is due or a call wakes.
        double wait = 0.05;
        if (playing && !frames.empty()) wait = std::clamp(frames.front().time - ClockLocked(), 0.001, 0.05);
        wake.wait_for(lock, std::chrono::duration<double>(wait));
    }
}

class ZVMoviePlayer::PictureView final : public ZVPlayerView {
public:
    explicit PictureView(ZVMoviePlayer& player) : player_(player) {}
    bool UpdatePicture(Picture& picture) const override {
        const auto& playback = player_.playback_;
        if (!playback) return false;
        std::lock_guard lock(playback->mutex);
        if (playback->picture.serial == 0 || playback->picture.serial == picture.serial) return false;
        picture = playback->picture;
        return true;
    }

private:
    ZVMoviePlayer& player_;
};

ZVMoviePlayer::ZVMoviePlayer(ZVVisibleMediaPlayerDelegate* delegate) : view_(std::make_unique<PictureView>(*this)) {
    SetDelegate(delegate);
}

ZVMoviePlayer::~ZVMoviePlayer() { LetGo(); }

ZVPlayerView& ZVMoviePlayer::View() { return *view_; }

void ZVMoviePlayer::LetGo() {
    if (!playback_) return;
    uint64_t source = 0;
    {
        std::lock_guard lock(playback_->mutex);
        playback_->stopping.store(true);
        source = std::exchange(playback_->mixerSource, 0);
    }
    playback_->wake.notify_all();
    // Detaching waits for the audio thread to leave the movie's sound.
    AudioMixer::Detach(source);
    // The thread stops at FFmpeg's next read or after the frame it decodes,
    // but an opening first winds up what it has read: it is not waited for
    // here (the frame thread lets movies go) unless it has ended.
    if (thread_.joinable()) {
        AudioMixer::JoinLater(std::move(thread_),
                              std::shared_ptr<const std::atomic<bool>>(playback_, &playback_->ended));
    }
    playback_.reset();
}

void ZVMoviePlayer::Load(const std::string& path) {
    LetGo();
    auto playback = std::make_shared<Playback>();
    playback->volume = volume_;
    playback_ = playback;
    thread_ = std::thread([playback, path] {
        playback->Open(path);
        AudioMixer::ThreadEnds();
        playback->ended.store(true);
    });
}

void ZVMoviePlayer::Play() {
    if (!playback_) return;
    {
        std::lock_guard lock(playback_->mutex);
        if (!playback_->opening && !playback_->opened) return;
        if (playback_->playing) return;
        // At the end, playing starts over.
        if (!std::isnan(playback_->duration) && playback_->base >= playback_->duration && playback_->decoderEnded &&
            playback_->frames.empty()) {
            playback_->seekTo = 0.0;
            playback_->base = 0.0;
        }
        playback_->playing = true;
        playback_->startedAt = SteadySeconds();
    }
    playback_->wake.notify_all();
}

void ZVMoviePlayer::Pause() {
    if (!playback_) return;
    std::lock_guard lock(playback_->mutex);
    if (!playback_->opening && !playback_->opened) return;
    playback_->base = playback_->ClockLocked();
    playback_->playing = false;
}

void ZVMoviePlayer::Stop() {
    Pause();
    SeekTo(0.0);
}

void ZVMoviePlayer::SeekTo(double seconds) {
    if (!playback_) return;
    // The time is kept in whole milliseconds.
    const double target = std::isfinite(seconds) ? std::max(std::round(seconds * 1000.0) / 1000.0, 0.0) : 0.0;
    {
        std::lock_guard lock(playback_->mutex);
        if (!playback_->opening && !playback_->opened) return;
        const double clamped = std::isnan(playback_->duration) ? target : std::min(target, playback_->duration);
        playback_->seekTo = clamped;
        playback_->decoderEnded = false;
        playback_->base = clamped;
        playback_->startedAt = SteadySeconds();
        playback_->frames.clear();
    }
    playback_->wake.notify_all();
}

double ZVMoviePlayer::Duration() const {
    if (!playback_) return std::numeric_limits<double>::quiet_NaN();
    std::lock_guard lock(playback_->mutex);
    return playback_->duration;
}

double ZVMoviePlayer::Position() const {
    if (!playback_) return std::numeric_limits<double>::quiet_NaN();
    std::lock_guard lock(playback_->mutex);
    return playback_->ClockLocked();
}

bool ZVMoviePlayer::IsPlaying() const {
    if (!playback_) return false;
    std::lock_guard lock(playback_->mutex);
    return playback_->opened && playback_->playing;
}

bool ZVMoviePlayer::IsOpening() const {
    if (!playback_) return false;
    std::lock_guard lock(playback_->mutex);
    return playback_->opening;
}

float ZVMoviePlayer::Volume() const { return volume_; }

void ZVMoviePlayer::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (!playback_) return;
    std::lock_guard lock(playback_->mutex);
    playback_->volume = volume_;
}

}  // namespace zavra::platform
