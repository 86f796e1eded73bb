#include "platform/linux/MediaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "foundation/FileAccess.h"
#include "foundation/StringFormat.h"

namespace zavra::platform {

namespace {

// Decode errors in a row after which a file counts as unreadable from here
// on, so a damaged stream ends instead of spinning.
constexpr int kMaxErrorsInARow = 256;

// The highest sample rate a sound may claim. Setting up a resampler from a
// rate of hundreds of megahertz (a damaged header) takes the better part of
// a minute and a gigabyte; no recording comes near this.
constexpr int kMaxSampleRate = 768000;

// The lowest sample rate a sound may claim. Every frame is resampled into
// one block at the output rate, so a rate of a few hertz (a damaged header)
// makes a block tens of thousands of times the frame: 4,000 samples at 1 Hz
// were 1.5 GB of samples. Telephone sound has 8,000 samples a second.
constexpr int kMinSampleRate = 1000;

// The largest block FFmpeg may allocate for a file: a few times the
// biggest picture (an 8K RGBA frame is 130 MB); FFmpeg's own limit is 2 GB.
constexpr size_t kMaxAllocation = size_t(512) << 20;

// The most pixels a video frame may have: 8K video has 33 million. A damaged
// header can claim 16,383 x 16,383, a gigabyte of RGBA per frame that takes
// seconds to convert.
constexpr int64_t kMaxFramePixels = int64_t(1) << 26;

// Bytes the RGBA converter may write past the end of a frame: room for 64
// pixels, more than its widest block (FFmpeg's vector converters write 8 to
// 16 pixels at a time; 14 past a 2-pixel-wide YUV 4:2:0 frame).
constexpr size_t kScalerOverrun = 64 * 4;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct StreamDecoder {
    int index = -1;
    AVCodecContext* context = nullptr;
    AVRational timeBase{1, 1};
    bool drained = false;
    double nextTime = 0.0;  // for frames without a time stamp

    ~StreamDecoder() { avcodec_free_context(&context); }

    bool Open(AVFormatContext* format, AVMediaType type, std::string& error) {
        const AVCodec* codec = nullptr;
        index = av_find_best_stream(format, type, -1, -1, &codec, 0);
        if (index < 0 || codec == nullptr) {
            index = -1;
            return false;
        }
        AVStream* stream = format->streams[index];
        context = avcodec_alloc_context3(codec);
        if (context == nullptr || avcodec_parameters_to_context(context, stream->codecpar) < 0) {
            error = "cannot set up the decoder";
            index = -1;
            return false;
        }
        context->thread_count = 1;
        // Frames beyond this are refused by the decoder itself, before their
        // buffers are made.
        context->max_pixels = kMaxFramePixels;
        const int opened = avcodec_open2(context, codec, nullptr);
        if (opened < 0) {
            error = AvError(opened);
            index = -1;
            return false;
        }
        timeBase = stream->time_base;
        return true;
    }

    bool IsOpen() const { return index >= 0; }

    double FrameTime(const AVFrame* frame, double frameSeconds) {
        const int64_t stamp = frame->best_effort_timestamp;
        const double time = stamp == AV_NOPTS_VALUE ? nextTime : stamp * av_q2d(timeBase);
        nextTime = time + frameSeconds;
        return time;
    }
};

}  // namespace

struct MediaDecoder::State {
    AVFormatContext* format = nullptr;
    // While Open runs: reads beyond the limit, or a cancel, stop FFmpeg.
    bool opening = true;
    bool readLimitReached = false;
    const std::atomic<bool>* cancelled = nullptr;
    StreamDecoder audio;
    StreamDecoder video;
    SwrContext* resampler = nullptr;
    // What the resampler was set up for. A stream may change its sample
    // format, rate or channels part way (a chained Ogg file does at each
    // link); the resampler is then set up anew, as it reads the frame's
    // planes by the layout it was given.
    AVChannelLayout resamplerLayout{};
    int resamplerRate = 0;
    int resamplerFormat = -1;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int32_t sampleRate = 48000;
    bool demuxEnded = false;
    int errorsInARow = 0;
    // After a seek, outputs before this time are dropped.
    double skipUntil = -1.0;

    ~State() {
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avformat_close_input(&format);
    }

    bool ReceiveAudio(std::vector<float>& samples, double& time);
    bool ReceiveVideo(DecodedVideoFrame& out);
    void ReadPacket();
    bool ConvertAudio(std::vector<float>& samples);
};

namespace {

// FFmpeg asks before each read; a true answer ends the read with an error.
int StopReading(void* opaque) {
    auto* state = static_cast<MediaDecoder::State*>(opaque);
    if (!state->opening) return 0;
    if (state->cancelled != nullptr && state->cancelled->load()) return 1;
    const AVIOContext* io = state->format != nullptr ? state->format->pb : nullptr;
    if (io != nullptr && io->bytes_read > MediaDecoder::kOpenReadLimit) {
        state->readLimitReached = true;
        return 1;
    }
    return 0;
}

// The reason for a file whose opening ran into the read limit or a cancel.
std::string StoppedReason(const MediaDecoder::State& state, const std::string& otherwise) {
    if (state.cancelled != nullptr && state.cancelled->load()) return "the opening was cancelled";
    if (state.readLimitReached) {
        return StringFormat("no stream found in its first %lld MiB",
                            static_cast<long long>(MediaDecoder::kOpenReadLimit >> 20));
    }
    return otherwise;
}

}  // namespace

MediaDecoder::MediaDecoder() = default;
MediaDecoder::~MediaDecoder() = default;

bool MediaDecoder::Open(const std::string& path, const Options& options, std::string& error) {
    // Failures reach the caller as `error`; FFmpeg's own chatter on standard
    // error would only repeat them. No single block FFmpeg allocates may
    // exceed kMaxAllocation, so a size a damaged header claims fails at once
    // instead of being zero-filled for seconds.
    static std::once_flag setUp;
    std::call_once(setUp, [] {
        av_log_set_level(AV_LOG_FATAL);
        av_max_alloc(kMaxAllocation);
    });
    state_.reset();
    // A local file must be a regular one: FFmpeg would wait in open() for a
    // FIFO's writer, or read a device without end.
    if (path.find("://") == std::string::npos) {
        int64_t size = 0;
        const int fd = OpenRegularFile(path, MaxFileBytes(FileRole::Media), size, error);
        if (fd < 0) {
            error = path + ": " + error;
            return false;
        }
        ::close(fd);
    }
    auto state = std::make_unique<State>();
    state->sampleRate = options.sampleRate;
    state->cancelled = options.cancelled;
    // Made here so that the read limit applies from the first byte on.
    state->format = avformat_alloc_context();
    if (state->format == nullptr) {
        error = "out of memory";
        return false;
    }
    state->format->interrupt_callback = AVIOInterruptCB{&StopReading, state.get()};
    int result = avformat_open_input(&state->format, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        error = StoppedReason(*state, AvError(result));
        return false;
    }
    result = avformat_find_stream_info(state->format, nullptr);
    if (result < 0) {
        error = StoppedReason(*state, AvError(result));
        return false;
    }
    if (options.audio) state->audio.Open(state->format, AVMEDIA_TYPE_AUDIO, error);
    if (options.video) state->video.Open(state->format, AVMEDIA_TYPE_VIDEO, error);
    if (!state->audio.IsOpen() && !state->video.IsOpen()) {
        if (error.empty()) error = options.video ? "no video or audio stream" : "no audio stream";
        error = StoppedReason(*state, error);
        return false;
    }
    // Decoding reads the whole file, as far as it goes.
    state->opening = false;
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (state->packet == nullptr || state->frame == nullptr) {
        error = "out of memory";
        return false;
    }
    error.clear();
    state_ = std::move(state);
    return true;
}

double MediaDecoder::Duration() const {
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    if (!state_) return unknown;
    if (state_->format->duration != AV_NOPTS_VALUE && state_->format->duration > 0) {
        return static_cast<double>(state_->format->duration) / AV_TIME_BASE;
    }
    const StreamDecoder& stream = state_->audio.IsOpen() ? state_->audio : state_->video;
    const AVStream* s = state_->format->streams[stream.index];
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return s->duration * av_q2d(s->time_base);
    return unknown;
}

bool MediaDecoder::HasAudio() const { return state_ && state_->audio.IsOpen(); }
bool MediaDecoder::HasVideo() const { return state_ && state_->video.IsOpen(); }

MediaDecoder::Result MediaDecoder::Next(std::vector<float>& samples, double& audioTime, DecodedVideoFrame& frame) {
    if (!state_) return Result::End;
    State& s = *state_;
    for (;;) {
        if (s.audio.IsOpen() && !s.audio.drained && s.ReceiveAudio(samples, audioTime)) return Result::Audio;
        if (s.video.IsOpen() && !s.video.drained && s.ReceiveVideo(frame)) return Result::Video;
        const bool audioDone = !s.audio.IsOpen() || s.audio.drained;
        const bool videoDone = !s.video.IsOpen() || s.video.drained;
        if (audioDone && videoDone) return Result::End;
        if (s.errorsInARow > kMaxErrorsInARow) return Result::End;
        s.ReadPacket();
    }
}

void MediaDecoder::State::ReadPacket() {
    if (demuxEnded) {
        // Both decoders were flushed; whatever they hold comes out as EOF.
        return;
    }
    const int result = av_read_frame(format, packet);
    if (result < 0) {
        demuxEnded = true;
        if (audio.IsOpen()) avcodec_send_packet(audio.context, nullptr);
        if (video.IsOpen()) avcodec_send_packet(video.context, nullptr);
        return;
    }
    StreamDecoder* target = nullptr;
    if (packet->stream_index == audio.index) target = &audio;
    if (packet->stream_index == video.index) target = &video;
    if (target != nullptr && !target->drained) {
        const int sent = avcodec_send_packet(target->context, packet);
        errorsInARow = (sent < 0 && sent != AVERROR(EAGAIN)) ? errorsInARow + 1 : 0;
    }
    av_packet_unref(packet);
}

bool MediaDecoder::State::ReceiveAudio(std::vector<float>& samples, double& time) {
    for (;;) {
        const int result = avcodec_receive_frame(audio.context, frame);
        if (result == AVERROR_EOF) {
            audio.drained = true;
            return false;
        }
        if (result < 0) {
            if (result != AVERROR(EAGAIN)) ++errorsInARow;
            // Once the demuxer has ended nothing more can come.
            if (demuxEnded && result != AVERROR(EAGAIN)) audio.drained = true;
            return false;
        }
        const double seconds = frame->sample_rate > 0 ? double(frame->nb_samples) / frame->sample_rate : 0.0;
        double frameTime = audio.FrameTime(frame, seconds);
        const size_t before = samples.size();
        const bool converted = ConvertAudio(samples);
        av_frame_unref(frame);
        if (!converted) continue;
        if (skipUntil > frameTime) {
            // Drop the samples that lie before the seek target.
            const size_t produced = (samples.size() - before) / kChannels;
            const auto skip = std::min<size_t>(produced, size_t(std::llround((skipUntil - frameTime) * sampleRate)));
            samples.erase(samples.begin() + long(before), samples.begin() + long(before + skip * kChannels));
            frameTime += double(skip) / sampleRate;
            if (samples.size() == before) continue;
        }
        skipUntil = -1.0;
        time = frameTime;
        return true;
    }
}

bool MediaDecoder::State::ConvertAudio(std::vector<float>& samples) {
    if (resampler != nullptr && (frame->format != resamplerFormat || frame->sample_rate != resamplerRate ||
                                 av_channel_layout_compare(&frame->ch_layout, &resamplerLayout) != 0)) {
        // Samples still inside the old resampler are dropped with it.
        swr_free(&resampler);
    }
    if (resampler == nullptr) {
        if (frame->sample_rate < kMinSampleRate || frame->sample_rate > kMaxSampleRate) {
            ++errorsInARow;
            return false;
        }
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0) {
            av_channel_layout_default(&in, std::max(frame->ch_layout.nb_channels, 1));
        } else {
            av_channel_layout_copy(&in, &frame->ch_layout);
        }
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        const int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, sampleRate, &in,
                                             AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (made < 0 || swr_init(resampler) < 0) {
            swr_free(&resampler);
            ++errorsInARow;
            return false;
        }
        av_channel_layout_uninit(&resamplerLayout);
        av_channel_layout_copy(&resamplerLayout, &frame->ch_layout);
        resamplerRate = frame->sample_rate;
        resamplerFormat = frame->format;
    }
    const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
    if (capacity <= 0) return false;
    const size_t before = samples.size();
    samples.resize(before + size_t(capacity) * kChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(samples.data() + before);
    const int converted = swr_convert(resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
    samples.resize(before + size_t(std::max(converted, 0)) * kChannels);
    return converted > 0;
}

bool MediaDecoder::State::ReceiveVideo(DecodedVideoFrame& out) {
    for (;;) {
        const int result = avcodec_receive_frame(video.context, frame);
        if (result == AVERROR_EOF) {
            video.drained = true;
            return false;
        }
        if (result < 0) {
            if (result != AVERROR(EAGAIN)) ++errorsInARow;
            if (demuxEnded && result != AVERROR(EAGAIN)) video.drained = true;
            return false;
        }
        const AVRational rate = video.context->framerate;
        const double frameSeconds = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
        const double time = video.FrameTime(frame, frameSeconds);
        if (skipUntil > time + frameSeconds / 2 || frame->width <= 0 || frame->height <= 0) {
            av_frame_unref(frame);
            continue;
        }
        if (int64_t(frame->width) * frame->height > kMaxFramePixels) {
            av_frame_unref(frame);
            ++errorsInARow;
            continue;
        }
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                      frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr) {
            av_frame_unref(frame);
            ++errorsInARow;
            continue;
        }
        out.width = frame->width;
        out.height = frame->height;
        out.time = time;
        // The converter writes whole blocks of pixels, past the end of a row
        // whose width is not a multiple of the block: the last row needs
        // room behind it, cut off again once it is written.
        const size_t bytes = size_t(frame->width) * size_t(frame->height) * 4;
        out.rgba.resize(bytes + kScalerOverrun);
        uint8_t* planes[1] = {out.rgba.data()};
        const int strides[1] = {frame->width * 4};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        out.rgba.resize(bytes);
        av_frame_unref(frame);
        skipUntil = -1.0;
        return true;
    }
}

bool MediaDecoder::Seek(double seconds) {
    if (!state_) return false;
    State& s = *state_;
    // FFmpeg's clock ends some 292,000 years in: a later time (half the
    // length a damaged header claims) is as far as any file goes.
    constexpr double kLatest = double(std::numeric_limits<int64_t>::max() / AV_TIME_BASE);
    seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLatest) : 0.0;
    const auto target = static_cast<int64_t>(seconds * AV_TIME_BASE);
    if (av_seek_frame(s.format, -1, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    for (StreamDecoder* stream : {&s.audio, &s.video}) {
        if (!stream->IsOpen()) continue;
        avcodec_flush_buffers(stream->context);
        stream->drained = false;
        stream->nextTime = seconds;
    }
    swr_free(&s.resampler);
    s.demuxEnded = false;
    s.errorsInARow = 0;
    s.skipUntil = seconds;
    return true;
}

}  // namespace zavra::platform
