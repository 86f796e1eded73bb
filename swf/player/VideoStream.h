#pragma once

// Video streams of a movie: a DefineVideoStream character with the frames
// the VideoFrame tags of any timeline delivered for it, and the player of
// one stream's pictures. A placed video shows the frame its placement's
// ratio numbers (the frame the timeline has reached), or the nearest earlier
// frame the stream holds.
//
// The codecs predict most frames from those before, back to a key frame, so
// VideoStreamPlayer decodes in stream order: forward from the frame it
// showed last, or from the key frame at or before the one asked for. It
// decodes at most kMaxDecodesPerShow frames per call; a longer way is
// covered over the following calls, so a crafted file that jumps about its
// stream cannot stall a frame. Decoding goes through the platform's
// VideoDecoderFactory; without one, or for a codec it lacks, nothing shows
// and the log says so once.
//
// A stream is filled while its movie loads and read only once it is
// complete; a player belongs to one thread (the frame thread's drawer).

#include "foundation/VideoDecoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xvg::swf {
class DEFINEVIDEOSTREAM;
}  // namespace xvg::swf

namespace xvg::player {

struct VideoStream {
    uint16_t id = 0;
    // The format's codec id: 2 Sorenson H.263, 3 Screen Video, 4 VP6, 5 VP6
    // with alpha, 6 Screen Video 2.
    uint8_t codecId = 0;
    // The pixels the stream is shown at, whatever its pictures hold.
    uint16_t width = 0;
    uint16_t height = 0;
    bool smoothing = false;
    // Compressed frames by frame number; a later frame of a number replaces
    // an earlier one.
    std::map<uint16_t, std::vector<uint8_t>> frames;

    static VideoStream From(const swf::DEFINEVIDEOSTREAM& tag);
    // The codec's packet within a frame's data. FFmpeg's SWF muxer puts the
    // byte that heads a video packet in its FLV files (frame type and codec)
    // before each Screen Video packet; it is left out when the header after
    // it, and not the one at the start, names the stream's own size.
    std::pair<const uint8_t*, size_t> Packet(const std::vector<uint8_t>& data) const;
    // Whether `data`, a frame of this stream, decodes without the frames
    // before it. Unknown for Screen Video: only the first frame counts.
    bool IsKeyFrame(uint16_t number, const std::vector<uint8_t>& data) const;
};

class VideoStreamPlayer {
public:
    static constexpr int kMaxDecodesPerShow = 64;

    // `movieName` is for messages only.
    VideoStreamPlayer(std::shared_ptr<const VideoStream> stream, std::string movieName);

    // The picture for frame `number`, decoding what it rests on; null while
    // no frame could be decoded. `changed` tells whether the picture differs
    // from the one the last call returned.
    const zavra::VideoPicture* Show(uint16_t number, bool& changed);
    // The number of the frame the picture shows; -1 before the first.
    int32_t GetShownFrame() const { return shown_; }
    // Frames handed to the decoder so far (for tests and statistics).
    int64_t GetDecodeCount() const { return decodes_; }

private:
    bool MakeDecoder();

    std::shared_ptr<const VideoStream> stream_;
    std::string movieName_;
    std::unique_ptr<zavra::VideoFrameDecoder> decoder_;
    bool failed_ = false;
    zavra::VideoPicture picture_;
    bool hasPicture_ = false;
    // The last frame handed to the decoder, and the one the picture shows.
    int32_t decoded_ = -1;
    int32_t shown_ = -1;
    int64_t decodes_ = 0;
};

}  // namespace xvg::player
