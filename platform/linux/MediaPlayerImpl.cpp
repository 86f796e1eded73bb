/*
 * Forwards engine calls to the wrapped shell player and converts times between the two. The player
 * is set once, at construction, and tested before each use.
 */
#include "platform/linux/MediaPlayerImpl.h"

#include <cmath>
#include <limits>

namespace zavra::platform {

int32_t SecondsToMilliseconds(double seconds) {
    constexpr int32_t kUnknown = std::numeric_limits<int32_t>::min();
    // Must come first: NaN fails both range comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(seconds)) return kUnknown;
    const double ms = std::trunc(seconds * 1000.0);
    // Range is checked while the value is still a double, since casting one that doesn't fit is
    // undefined: 3,000,000 seconds gives 2147483647.
    if (ms <= double(kUnknown)) return kUnknown;
    if (ms >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(ms);
}

MediaPlayerImpl::MediaPlayerImpl(int32_t mediaType, std::unique_ptr<ZVMediaPlayer> player)
    : type_(mediaType), player_(std::move(player)) {}

void MediaPlayerImpl::Load(const std::string& source) {
    if (player_) player_->Load(source);
}
void MediaPlayerImpl::Play() {
    if (player_) player_->Play();
}
void MediaPlayerImpl::Pause() {
    if (player_) player_->Pause();
}
void MediaPlayerImpl::Stop() {
    if (player_) player_->Stop();
}
void MediaPlayerImpl::SeekTo(int32_t positionMs) {
    // The floating-point divisor keeps the fraction: 1500 becomes 1.5, not 1.
    if (player_) player_->SeekTo(positionMs / 1000.0);
}
// Without a player the answer is 0, distinct from the smallest integer that a player's NaN
// duration gives.
int32_t MediaPlayerImpl::GetDuration() { return player_ ? SecondsToMilliseconds(player_->Duration()) : 0; }
int32_t MediaPlayerImpl::GetPosition() { return player_ ? SecondsToMilliseconds(player_->Position()) : 0; }
bool MediaPlayerImpl::IsPlaying() { return player_ && player_->IsPlaying(); }
bool MediaPlayerImpl::IsPaused() { return player_ && player_->IsPaused(); }
bool MediaPlayerImpl::IsLooping() { return player_ && player_->IsLooping(); }
void MediaPlayerImpl::SetVolume(float volume) {
    if (player_) player_->SetVolume(volume);
}
void MediaPlayerImpl::SetLooping(bool looping) {
    if (player_) player_->SetLooping(looping);
}
void MediaPlayerImpl::Show() {
    if (player_) player_->Show();
}
void MediaPlayerImpl::Hide() {
    if (player_) player_->Hide();
}

}  // namespace zavra::platform
