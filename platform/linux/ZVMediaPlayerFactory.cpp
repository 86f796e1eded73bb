/*
 * Turns an engine media type into a shell player in two steps: the type is mapped to a kind, and
 * the kind is built from the wiring the factory keeps. A type the mapping does not know becomes
 * kPlayerNone, which the factory answers with null.
 */
#include "platform/linux/ZVMediaPlayerFactory.h"

#include "foundation/MediaPlayer.h"
#include "platform/linux/ZVAudioPlayer.h"
#include "platform/linux/ZVMoviePlayer.h"

namespace zavra::platform {

int64_t PlayerKindForMediaType(int32_t mediaType) {
    switch (mediaType) {
        case kMediaYouTubeVideo: return kPlayerYoutube;
        case kMediaVimeoVideo: return kPlayerVimeo;
        case kMediaLocalVideo: return kPlayerMovie;
        case kMediaLocalAudio: return kPlayerAudio;
        default: return kPlayerNone;
    }
}

std::unique_ptr<ZVMediaPlayer> LinuxMediaPlayerFactory::CreateMediaPlayer(int64_t kind) {
    switch (kind) {
        case kPlayerMovie: return std::make_unique<ZVMoviePlayer>(wiring_.delegate);
        case kPlayerYoutube: return std::make_unique<ZVYoutubePlayer>(wiring_.hosted, wiring_.delegate, wiring_.youtube);
        case kPlayerVimeo: return std::make_unique<ZVVimeoPlayer>(wiring_.hosted, wiring_.delegate, wiring_.vimeo);
        case kPlayerAudio:
            // A sound player is given the switch itself, not a pointer, so without one there is
            // nothing to build it from.
            if (wiring_.muteController == nullptr) return nullptr;
            return std::make_unique<ZVAudioPlayer>(*wiring_.muteController, wiring_.deliver);
        default: return nullptr;
    }
}

}  // namespace zavra::platform
