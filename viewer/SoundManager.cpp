/*
 * Plays one track per channel and accepts commands before the track's file has arrived.
 * RegisterSounds asks the asset manager for the files, and OnTrackAnswered records each result in
 * tracks_ and runs or drops what the channels have queued for that track. Load binds a channel to
 * a track; RunOrQueue then decides whether a command runs now, waits behind the load or is
 * discarded. A sound must be registered before Load names it, or the channel is left without a
 * player. SaveState and RestoreState carry the channels through JSON.
 */
#include "viewer/SoundManager.h"

#include <json/json.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/FileSystem.h"
#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "foundation/MediaPlayer.h"
#include "foundation/StringFormat.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/scene/MediaAsset.h"
#include "zdom2/types/IMaybeString.h"
#include "zdom2/types/ISound.h"

namespace zavra::viewer {

namespace {

// A missing or mistyped member is no error on reading: it counts as no sound, false or 0. Renaming
// a key therefore silently loses what existing saves hold under it.
constexpr const char* kStateKey = "sounds";
constexpr const char* kTrackIdKey = "track_id";
constexpr const char* kIsPlayingKey = "is_playing";
constexpr const char* kIsPausedKey = "is_paused";
constexpr const char* kIsLoopingKey = "is_looping";
constexpr const char* kPositionKey = "position";

constexpr const char* kNoAddressMessage = "SoundManager::RegisterSounds: sound '%s' has no online address";
constexpr const char* kDroppedMessage = "SoundManager: sound '%s' %s; %d waiting commands dropped";
constexpr const char* kUnavailableMessage = "SoundManager::Load: sound '%s' is not available";
constexpr const char* kNoPlayerMessage = "SoundManager::LoadChannel: no media player for sound '%s'";

constexpr const char* kFailedReason = "failed to load";

std::string AudioTypeOf(const zdom2::ISound& sound) {
    zdom2::shared_ptr<zdom2::IMaybeString> type = sound.GetAudioType();
    return type && type->IsJust() ? type->FromJust() : std::string();
}

// A saved member of the expected kind, or the fallback.
bool BoolMember(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    // Only a JSON true counts; a number such as 1 gives false.
    return value.isBool() && value.asBool();
}

int PositionMember(const Json::Value& object) {
    const Json::Value& value = object[kPositionKey];
    if (!value.isIntegral()) {
        return 0;
    }
    // A position is never negative; a saved one past the 32-bit range is
    // past the end of any sound.
    if (value.isInt64()) {
        // For example, 5000000000 becomes 2147483647 and -20 becomes 0.
        return static_cast<int>(std::clamp<Json::Int64>(value.asInt64(), 0, std::numeric_limits<int>::max()));
    }
    // An integral value that doesn't fit a signed 64-bit integer is a huge positive one, so it
    // gets the same upper limit.
    return std::numeric_limits<int>::max();
}

std::string TrackIdMember(const Json::Value& channel) {
    // JsonCpp allows a lookup by key only on an object or null, so a saved number or array is
    // turned away first.
    if (!channel.isObject()) {
        return {};
    }
    const Json::Value& id = channel[kTrackIdKey];
    return id.isString() ? id.asString() : std::string();
}

}  // namespace

SoundManager::SoundManager() = default;

SoundManager::~SoundManager() = default;

// The player is looked up when the command runs, not when it is made. A queued command is made
// before there is a player, and LoadChannel may have failed to create one by the time it runs.
SoundManager::Command SoundManager::OnPlayer(std::function<void(MediaPlayer&)> operation) {
    return [operation = std::move(operation)](Channel& channel) {
        if (channel.player) {
            operation(*channel.player);
        }
    };
}

void SoundManager::RegisterSounds(const std::vector<zdom2::shared_ptr<zdom2::ISound>>& sounds, AssetManager& assets) {
    for (const zdom2::shared_ptr<zdom2::ISound>& sound : sounds) {
        if (!sound) {
            continue;
        }
        const MediaAsset asset(*sound);
        const std::string trackId = asset.onlineAssetId;
        // Held through a unique_ptr, the request keeps the address given to the asset manager
        // while requests_ grows.
        auto& request = requests_.emplace_back(std::make_unique<AssetRequest>());
        request->callback = [this, trackId](const AssetInfo& info, bool ok) { OnTrackAnswered(trackId, info.path, ok); };
        request->owner = "sound '" + trackId + "'";
        // No track can name a sound without an online id.
        if (trackId.empty()) {
            continue;
        }
        if (asset.onlineAssetUrl.empty()) {
            Log(kLogWarn, kLogTagCore, StringFormat(kNoAddressMessage, trackId));
        }
        // Before asking: an answer may come during the call.
        Track& track = tracks_[trackId];
        // Registering an arrived track again keeps it Arrived, so Load can go on using its file
        // while the new request is out. A failed track goes back to Waiting.
        if (track.state != TrackState::Arrived) {
            track.state = TrackState::Waiting;
        }
        assets.RequestSound(asset, AudioTypeOf(*sound), request.get());
    }
}

void SoundManager::OnTrackAnswered(const std::string& trackId, const Path& path, bool ok) {
    Track& track = tracks_[trackId];
    if (!ok) {
        // A track that has arrived once keeps its file.
        if (track.state == TrackState::Arrived) {
            return;
        }
        track.state = TrackState::Failed;
        for (Channel& channel : channels_) {
            if (channel.trackId == trackId) {
                DropPending(channel, kFailedReason);
            }
        }
        return;
    }
    track.state = TrackState::Arrived;
    track.path = path;
    // More than one channel may be bound to the same track, so the search goes on after a match.
    for (Channel& channel : channels_) {
        if (channel.trackId != trackId) {
            continue;
        }
        // The queue is emptied before anything runs, so the loop walks a list of its own. Commands
        // keep their order: after Load, Play and SeekTo on a waiting track, LoadChannel runs
        // first, then Play, then SeekTo.
        std::vector<Command> pending = std::exchange(channel.pending, {});
        for (Command& command : pending) {
            command(channel);
        }
    }
}

void SoundManager::DropPending(Channel& channel, const char* reason) {
    if (!channel.pending.empty()) {
        Log(kLogWarn, kLogTagCore,
            StringFormat(kDroppedMessage, channel.trackId, reason, static_cast<int>(channel.pending.size())));
    }
    channel.pending.clear();
}

SoundManager::TrackState SoundManager::StateOf(const std::string& trackId) const {
    // Uses find so that asking about an unregistered track adds no entry for it.
    const auto found = tracks_.find(trackId);
    return found == tracks_.end() ? TrackState::Unknown : found->second.state;
}

void SoundManager::RunOrQueue(SoundType type, Command command) {
    Channel& channel = channels_[type];
    if (channel.player) {
        command(channel);
        return;
    }
    // Only a track on its way can still bring the channel a player.
    if (!channel.trackId.empty() && StateOf(channel.trackId) == TrackState::Waiting) {
        channel.pending.push_back(std::move(command));
    }
}

void SoundManager::Load(SoundType type, const std::string& trackId) {
    Channel& channel = channels_[type];
    channel.trackId = trackId;
    // Whatever waited was meant for the channel's earlier track.
    channel.pending.clear();
    switch (StateOf(trackId)) {
        case TrackState::Arrived:
            LoadChannel(channel);
            return;
        case TrackState::Waiting:
            // The earlier player goes at once. If it stayed, RunOrQueue would send the next Play
            // or SeekTo to the old sound instead of queueing it behind the load.
            channel.player.reset();
            // Takes the first place in the queue just cleared, so that commands given after Load
            // find the player it creates.
            channel.pending.push_back([this](Channel& c) { LoadChannel(c); });
            return;
        case TrackState::Unknown:
        case TrackState::Failed:
            channel.player.reset();
            Log(kLogWarn, kLogTagCore, StringFormat(kUnavailableMessage, trackId));
            return;
    }
}

// Runs straight from Load when the file is there, or as a queued command once it arrives. The
// player is a new one each time, and nothing set on the earlier one, such as its volume, is
// carried over.
void SoundManager::LoadChannel(Channel& channel) {
    std::shared_ptr<HostInterface> host = HostInterface::Get();
    std::unique_ptr<MediaPlayer> player = host ? host->CreateMediaPlayer(kMediaLocalAudio) : nullptr;
    // Without a host, or when it returns no player, this null replaces the earlier player too, so
    // the old track can't go on under the new track's id.
    channel.player = std::move(player);
    if (!channel.player) {
        Log(kLogWarn, kLogTagCore, StringFormat(kNoPlayerMessage, channel.trackId));
        return;
    }
    const auto found = tracks_.find(channel.trackId);
    if (found != tracks_.end() && found->second.state == TrackState::Arrived) {
        channel.player->Load(GetFileSystem().GetAbsolutePath(found->second.path));
    }
}

void SoundManager::Play(SoundType type) {
    RunOrQueue(type, [type](Channel& channel) {
        if (!channel.player) {
            return;
        }
        // Each Play makes background music loop, overriding an earlier SetLooping(false);
        // voice-over keeps its own setting.
        if (type == kBackgroundMusic) {
            channel.player->SetLooping(true);
        }
        if (!channel.player->IsPlaying()) {
            channel.player->Play();
        }
    });
}

void SoundManager::SetVolume(SoundType type, float volume) {
    RunOrQueue(type, OnPlayer([volume](MediaPlayer& player) { player.SetVolume(volume); }));
}

void SoundManager::Pause(SoundType type) {
    RunOrQueue(type, OnPlayer([](MediaPlayer& player) { player.Pause(); }));
}

void SoundManager::Stop(SoundType type) {
    RunOrQueue(type, OnPlayer([](MediaPlayer& player) { player.Stop(); }));
}

void SoundManager::SeekTo(SoundType type, int positionMs) {
    RunOrQueue(type, OnPlayer([positionMs](MediaPlayer& player) { player.SeekTo(positionMs); }));
}

void SoundManager::SetLooping(SoundType type, bool looping) {
    if (MediaPlayer* player = channels_[type].player.get()) {
        player->SetLooping(looping);
    }
}

bool SoundManager::HasPlayer(SoundType type) const { return channels_[type].player != nullptr; }

std::string SoundManager::GetTrackId(SoundType type) const {
    // A channel whose track is still on its way has no player yet and gives an empty id.
    return channels_[type].player ? channels_[type].trackId : std::string();
}

int SoundManager::GetPosition(SoundType type) const {
    return channels_[type].player ? channels_[type].player->GetPosition() : 0;
}

bool SoundManager::IsPlaying(SoundType type) const {
    return channels_[type].player && channels_[type].player->IsPlaying();
}

bool SoundManager::IsPaused(SoundType type) const {
    return channels_[type].player && channels_[type].player->IsPaused();
}

bool SoundManager::IsLooping(SoundType type) const {
    return channels_[type].player && channels_[type].player->IsLooping();
}

void SoundManager::Unload(SoundType type) {
    Channel& channel = channels_[type];
    // Clearing the id also cuts off a late answer: OnTrackAnswered finds channels by id, and
    // RunOrQueue queues nothing for an empty one.
    channel.trackId.clear();
    channel.player.reset();
    channel.pending.clear();
}

void SoundManager::PauseAll() {
    Pause(kBackgroundMusic);
    Pause(kVoiceOver);
}

void SoundManager::ResumePaused() {
    for (SoundType type : {kBackgroundMusic, kVoiceOver}) {
        if (IsPaused(type)) {
            Play(type);
        }
    }
}

void SoundManager::SaveState(Json::Value& state) const {
    Json::Value sounds(Json::arrayValue);
    for (SoundType type : {kBackgroundMusic, kVoiceOver}) {
        if (!HasPlayer(type)) {
            // The null holds the channel's place, since RestoreState reads the entries by
            // position. With voice-over alone the array is a null followed by one object.
            sounds.append(Json::Value());
            continue;
        }
        Json::Value channel(Json::objectValue);
        channel[kTrackIdKey] = GetTrackId(type);
        channel[kIsPlayingKey] = IsPlaying(type);
        channel[kIsPausedKey] = IsPaused(type);
        channel[kIsLoopingKey] = IsLooping(type);
        channel[kPositionKey] = GetPosition(type);
        sounds.append(channel);
    }
    state[kStateKey] = sounds;
}

void SoundManager::RestoreState(const Json::Value& state) {
    if (!state.isObject()) {
        return;
    }
    const Json::Value& sounds = state[kStateKey];
    if (!sounds.isArray()) {
        return;
    }
    for (SoundType type : {kBackgroundMusic, kVoiceOver}) {
        // An index past the end of a const JsonCpp array reads as null, so a short array gives an
        // empty track id and that channel is left as it is.
        const Json::Value& saved = sounds[static_cast<Json::ArrayIndex>(type)];
        const std::string trackId = TrackIdMember(saved);
        if (trackId.empty()) {
            continue;
        }
        const bool playing = BoolMember(saved, kIsPlayingKey);
        const bool paused = BoolMember(saved, kIsPausedKey);
        // Load has to come first: it clears the channel's queue and drops or replaces its player,
        // so commands given before it would be lost.
        Load(type, trackId);
        SetLooping(type, BoolMember(saved, kIsLoopingKey));
        // A sound saved as neither playing nor paused is only loaded, and its position is not
        // applied. A paused one is started, moved and paused again: saved at 42000, it gets Play,
        // SeekTo(42000) and Pause, in that order even when they wait for the file.
        if (playing || paused) {
            Play(type);
            SeekTo(type, PositionMember(saved));
        }
        if (paused) {
            Pause(type);
        }
    }
}

}  // namespace zavra::viewer
