#pragma once
// The Linux platform's decoder of video frames handed over one at a time
// (foundation/VideoDecoder.h), over FFmpeg's decoders of the Flash video
// codecs: Sorenson H.263 ("flv"), Screen Video 1 and 2, VP6 and VP6 with
// alpha. RegisterLinuxPlatform registers the factory as the process's
// VideoDecoderFactory.
//
// Each decoder owns one FFmpeg codec context and converter; one thread at a
// time. Pictures beyond 2^26 pixels (a damaged header) are refused before
// FFmpeg allocates them.

#include "foundation/VideoDecoder.h"

namespace zavra::platform {

class FFmpegVideoDecoderFactory final : public VideoDecoderFactory {
public:
    std::unique_ptr<VideoFrameDecoder> Create(VideoCodec codec, int32_t width, int32_t height) override;
};

// Makes FFmpegVideoDecoderFactory the process's VideoDecoderFactory.
void RegisterFFmpegVideoDecoder();

}  // namespace zavra::platform
