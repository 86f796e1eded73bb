#pragma once
// Reads a local media file with FFmpeg: demuxes it, decodes its best audio
// stream into interleaved stereo float samples at a chosen rate and its best
// video stream into RGBA frames, in file order. Players own one decoder per
// loaded file and call it from one thread at a time (their own lock).
//
// Failures (no such file, no decodable stream, a damaged packet stream) are
// reported by Open's false with a reason, and by Next's End once nothing more
// can be decoded; a decoder never blocks on a bad file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zavra::platform {

struct DecodedVideoFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top first
    double time = 0.0;          // presentation time in seconds from the start
};

class MediaDecoder {
public:
    static constexpr int kChannels = 2;

    struct Options {
        bool audio = true;
        bool video = false;
        int32_t sampleRate = 48000;
    };

    MediaDecoder();
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // False with `error` set when the file cannot be opened or holds none of
    // the streams asked for.
    bool Open(const std::string& path, const Options& options, std::string& error);

    // Seconds; NaN when the file does not say.
    double Duration() const;
    bool HasAudio() const;
    bool HasVideo() const;

    enum class Result { Audio, Video, End };
    // Decodes until some output is ready: samples appended to `samples`
    // (interleaved stereo) with the time of the first in `audioTime`, or one
    // frame into `frame`. End once the file is exhausted or unreadable.
    Result Next(std::vector<float>& samples, double& audioTime, DecodedVideoFrame& frame);

    // Moves to `seconds` from the start (clamped at 0); the next outputs
    // begin at the nearest earlier point the file allows, and earlier outputs
    // are skipped so decoding resumes at `seconds`.
    bool Seek(double seconds);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace zavra::platform
