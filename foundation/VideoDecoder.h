#pragma once
// Decoding of compressed video frames handed over one at a time, for layers
// that read video out of their own containers (the SWF movie player) and may
// not use a media library themselves. The platform layer derives a factory
// from VideoDecoderFactory and registers it as a service at start-up;
// callers look it up (VideoDecoderFactory::Get()) and get an empty pointer
// when no platform registered one, or a null decoder for a codec it lacks.
//
// A decoder is owned and called by one thread at a time. Bad data is never
// fatal: Decode returns false for a packet that gives no picture, and the
// next key frame starts over.

#include "foundation/Service.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zavra {

enum class VideoCodec : uint8_t {
    SorensonH263,
    ScreenVideo,
    VP6,
    // VP6 with a second stream of alpha behind the colour one.
    VP6Alpha,
    ScreenVideo2,
};

struct VideoPicture {
    int32_t width = 0;
    int32_t height = 0;
    // width * height * 4 bytes, straight (not premultiplied) RGBA, rows top
    // first.
    std::vector<uint8_t> rgba;
};

class VideoFrameDecoder {
public:
    virtual ~VideoFrameDecoder() = default;
    // Decodes the next packet of the stream, in stream order; true with
    // `picture` replaced when it gave a picture.
    virtual bool Decode(const uint8_t* data, size_t size, VideoPicture& picture) = 0;
    // Forgets the frames decoded so far: the next packet must be a key frame.
    virtual void Reset() = 0;
};

class VideoDecoderFactory : public Service<VideoDecoderFactory, false> {
public:
    ~VideoDecoderFactory() override = default;
    // A decoder for a stream of `codec` whose frames are `width` x `height`
    // pixels as its container declares (the packets may say otherwise); null
    // when the codec cannot be decoded.
    virtual std::unique_ptr<VideoFrameDecoder> Create(VideoCodec codec, int32_t width, int32_t height) = 0;
};

}  // namespace zavra
