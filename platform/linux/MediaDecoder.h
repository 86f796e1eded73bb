#pragma once
// Reads a local media file with FFmpeg: demuxes it, decodes its best audio
// stream into interleaved stereo float samples at a chosen rate and its best
// video stream into RGBA frames, in file order. Players own one decoder per
// loaded file and call it from one thread at a time (their own lock).
//
// Failures (no such file, no decodable stream, a damaged packet stream) are
// reported by Open's false with a reason, and by Next's End once nothing more
// can be decoded; a decoder never blocks on a bad file.
//
// Opening reads at most kOpenReadLimit bytes of the file. FFmpeg's stream
// analysis stops at its probe size only between two packets it hands out,
// and a parser that finds no frame in what it is given (a file of zeros
// named ".mp3") asks for the next read without end: it would read a file
// of gigabytes whole, and keep it, before it gave up. A file whose streams
// are not found within the limit is refused, with a reason that says so.

#include <atomic>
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

    // The most bytes Open reads before it gives up: several times what the
    // stream analysis of a real file reads (FFmpeg's probe size is 5 MB),
    // with room for a large tag or cover picture in front of the sound.
    static constexpr int64_t kOpenReadLimit = int64_t(32) << 20;

    struct Options {
        bool audio = true;
        bool video = false;
        int32_t sampleRate = 48000;
        // When set, Open gives up as soon as it turns true (its owner
        // is going); any thread may set it.
        const std::atomic<bool>* cancelled = nullptr;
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
