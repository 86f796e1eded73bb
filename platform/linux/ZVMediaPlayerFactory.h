#pragma once
// Makes the shell's players by kind. The host asks its factory for a player
// whenever the engine asks for a MediaPlayer, mapping the engine's MediaType
// to the shell's kind. The window controller supplies the factory's wiring:
// the shared mute switch, the delegate that places visible players in the
// window, the thread that receives the players' reports, and the host's
// link opener and thumbnail downloads. Frame thread only.

#include <cstdint>
#include <memory>

#include "platform/linux/ZVHostedVideoPlayer.h"
#include "platform/linux/ZVMediaPlayer.h"
#include "platform/linux/ZVMuteController.h"

namespace zavra::platform {

enum ZVMediaPlayerKind : int64_t {
    kPlayerMovie = 0,
    kPlayerYoutube = 1,
    kPlayerVimeo = 2,
    kPlayerAudio = 3,
    kPlayerNone = 4,
};

// The shell kind of an engine MediaType; kPlayerNone for unknown types.
int64_t PlayerKindForMediaType(int32_t mediaType);

class ZVMediaPlayerFactory {
public:
    virtual ~ZVMediaPlayerFactory() = default;
    // Null for a kind it has no player for.
    virtual std::unique_ptr<ZVMediaPlayer> CreateMediaPlayer(int64_t kind) = 0;
};

class LinuxMediaPlayerFactory final : public ZVMediaPlayerFactory {
public:
    struct Wiring {
        ZVMuteController* muteController = nullptr;  // not owned; required for sounds
        ZVVisibleMediaPlayerDelegate* delegate = nullptr;
        MediaDelivery deliver;
        HostedVideoHost hosted;
        HostedVideoService youtube = HostedVideoService::YouTube();
        HostedVideoService vimeo = HostedVideoService::Vimeo();
    };

    explicit LinuxMediaPlayerFactory(Wiring wiring) : wiring_(std::move(wiring)) {}
    std::unique_ptr<ZVMediaPlayer> CreateMediaPlayer(int64_t kind) override;

private:
    Wiring wiring_;
};

}  // namespace zavra::platform
