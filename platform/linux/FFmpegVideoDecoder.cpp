#include "platform/linux/FFmpegVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace zavra::platform {

namespace {

// The most pixels a picture may have (8K video has 33 million); a damaged
// header could otherwise have FFmpeg allocate gigabytes.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;

// Bytes the RGBA converter may write past a picture's last row: its vector
// code writes whole blocks of up to 16 pixels.
constexpr size_t kConverterOverrun = 64 * 4;

AVCodecID CodecIdOf(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::SorensonH263: return AV_CODEC_ID_FLV1;
        case VideoCodec::ScreenVideo: return AV_CODEC_ID_FLASHSV;
        case VideoCodec::VP6: return AV_CODEC_ID_VP6F;
        case VideoCodec::VP6Alpha: return AV_CODEC_ID_VP6A;
        case VideoCodec::ScreenVideo2: return AV_CODEC_ID_FLASHSV2;
    }
    return AV_CODEC_ID_NONE;
}

class FFmpegFrameDecoder final : public VideoFrameDecoder {
public:
    ~FFmpegFrameDecoder() override {
        sws_freeContext(converter_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }

    bool Open(AVCodecID id, int32_t width, int32_t height) {
        const AVCodec* codec = avcodec_find_decoder(id);
        if (codec == nullptr) return false;
        context_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) return false;
        // The container's size; the codecs read their own from each packet.
        if (width > 0 && height > 0 && int64_t(width) * height <= kMaxPicturePixels) {
            context_->width = width;
            context_->height = height;
        }
        context_->thread_count = 1;
        context_->max_pixels = kMaxPicturePixels;
        return avcodec_open2(context_, codec, nullptr) >= 0;
    }

    bool Decode(const uint8_t* data, size_t size, VideoPicture& picture) override {
        if (data == nullptr || size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
        // FFmpeg's bit readers may look past the end: the packet gets the
        // zeroed padding they expect.
        if (av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
        std::memcpy(packet_->data, data, size);
        const int sent = avcodec_send_packet(context_, packet_);
        av_packet_unref(packet_);
        if (sent < 0) return false;
        bool got = false;
        while (avcodec_receive_frame(context_, frame_) >= 0) {
            got = Convert(picture) || got;
            av_frame_unref(frame_);
        }
        return got;
    }

    void Reset() override { avcodec_flush_buffers(context_); }

private:
    bool Convert(VideoPicture& picture) {
        const int width = frame_->width, height = frame_->height;
        if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPicturePixels) return false;
        converter_ = sws_getCachedContext(converter_, width, height, AVPixelFormat(frame_->format), width, height,
                                          AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (converter_ == nullptr) return false;
        const size_t bytes = size_t(width) * size_t(height) * 4;
        picture.rgba.resize(bytes + kConverterOverrun);
        uint8_t* planes[1] = {picture.rgba.data()};
        const int strides[1] = {width * 4};
        sws_scale(converter_, frame_->data, frame_->linesize, 0, height, planes, strides);
        picture.rgba.resize(bytes);
        picture.width = width;
        picture.height = height;
        return true;
    }

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* converter_ = nullptr;
};

}  // namespace

std::unique_ptr<VideoFrameDecoder> FFmpegVideoDecoderFactory::Create(VideoCodec codec, int32_t width, int32_t height) {
    auto decoder = std::make_unique<FFmpegFrameDecoder>();
    if (!decoder->Open(CodecIdOf(codec), width, height)) return nullptr;
    return decoder;
}

void RegisterFFmpegVideoDecoder() {
    // Stateless and shared for the whole process; the registry only keeps a
    // weak reference.
    static const std::shared_ptr<FFmpegVideoDecoderFactory> factory = std::make_shared<FFmpegVideoDecoderFactory>();
    VideoDecoderFactory::Register([] { return std::shared_ptr<detail::Service>(factory); });
}

}  // namespace zavra::platform
