#pragma once
// Plays the presentation's sounds on two channels, one per SoundType: the
// background music and the voice-over of path steps. Each channel plays one
// track through a media player that the host makes (HostInterface,
// audio kind); a track is a sound of the document, known by its online
// asset id, whose file arrives through the asset manager, possibly after a
// download. Commands given to a channel while its track is on its way wait
// and run in order when it arrives.
//
// The viewer makes one, registers each opened document's sounds and starts
// the background music; the classic navigation plays, ducks and stops the
// voice-over; the application pauses and resumes both channels and keeps
// their state in its saved state ("sounds").
//
// A track that cannot arrive (its download failed, its sound has no online
// address, or no registered sound has its id) never keeps commands waiting:
// the waiting ones are dropped with a log line and later ones are not kept.
// Neither are commands for a channel that has no track, nor for one whose
// track is here but whose host gave it no player (no audio output).
//
// Threads: the frame thread only; the asset manager answers there too.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Path.h"
#include "zdom2/runtime/SharedPtr.h"

namespace Json {
class Value;
}

namespace zdom2 {
class ISound;
}

namespace zavra {
class MediaPlayer;
}

namespace zavra::viewer {

class AssetManager;
class AssetRequest;

class SoundManager {
public:
    enum SoundType : int {
        kBackgroundMusic = 0,
        kVoiceOver = 1,
    };
    static constexpr int kSoundTypeCount = 2;

    SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;
    virtual ~SoundManager();

    // Asks the asset manager for the file of every sound that has an online
    // id and address. Sounds of earlier documents stay registered.
    virtual void RegisterSounds(const std::vector<zdom2::shared_ptr<zdom2::ISound>>& sounds, AssetManager& assets);

    // Puts the track on the channel: at once when its file is here, else
    // when it arrives. The channel's earlier player goes either way, so that
    // the commands that follow wait for the new track.
    virtual void Load(SoundType type, const std::string& trackId);
    // The background music loops. A channel that already plays goes on.
    virtual void Play(SoundType type);
    virtual void SetVolume(SoundType type, float volume);
    virtual void Pause(SoundType type);
    virtual void Stop(SoundType type);
    virtual void SeekTo(SoundType type, int positionMs);
    // Acts on the channel's player now; nothing without one.
    virtual void SetLooping(SoundType type, bool looping);

    virtual bool HasPlayer(SoundType type) const;
    // Empty without a player.
    virtual std::string GetTrackId(SoundType type) const;
    virtual int GetPosition(SoundType type) const;
    virtual bool IsPlaying(SoundType type) const;
    virtual bool IsPaused(SoundType type) const;
    virtual bool IsLooping(SoundType type) const;

    // Empties the channel: no track, no player, no waiting commands.
    virtual void Unload(SoundType type);
    virtual void PauseAll();
    // Plays again the channels whose player is paused.
    virtual void ResumePaused();

    // Writes "sounds": [background, voice-over], each null without a player
    // or {"track_id", "is_playing", "is_paused", "is_looping", "position"}.
    virtual void SaveState(Json::Value& state) const;
    // Loads and positions the channels saved by SaveState. Members of the
    // wrong kind count as absent; a channel without a track id is left as
    // it is.
    virtual void RestoreState(const Json::Value& state);

private:
    struct Channel;
    using Command = std::function<void(Channel&)>;

    struct Channel {
        std::string trackId;
        std::unique_ptr<MediaPlayer> player;
        // Commands waiting for the track to arrive, in the order given.
        std::vector<Command> pending;
    };

    enum class TrackState { Unknown, Waiting, Arrived, Failed };
    struct Track {
        TrackState state = TrackState::Waiting;
        Path path;
    };

    // A command that acts on the channel's player when it has one by then.
    static Command OnPlayer(std::function<void(MediaPlayer&)> operation);

    void OnTrackAnswered(const std::string& trackId, const Path& path, bool ok);
    void RunOrQueue(SoundType type, Command command);
    void LoadChannel(Channel& channel);
    void DropPending(Channel& channel, const char* reason);
    TrackState StateOf(const std::string& trackId) const;

    Channel channels_[kSoundTypeCount];
    std::map<std::string, Track> tracks_;
    // One per registered sound, kept so that their answers can arrive.
    std::vector<std::unique_ptr<AssetRequest>> requests_;
};

}  // namespace zavra::viewer
