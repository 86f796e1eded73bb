// Feeds arbitrary bytes to the media decoder as a sound or movie file, the
// way the audio and movie players use it: open, ask for the duration and the
// streams, decode samples and frames, seek, decode again. The first byte picks
// the file name's extension (FFmpeg weighs it when it probes the content) and
// which streams are asked for; the rest is the file, written into the
// process's scratch folder. Every decoded frame must hold exactly its
// width x height RGBA pixels and every block of samples whole stereo pairs:
// the target aborts otherwise.
//
// The seeds in tests/platform/linux/fuzz/media_decoder/seeds/ are short
// files made with the ffmpeg command line (tests/fuzz/make_fuzz_seeds.py),
// each behind its mode byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/MediaDecoder.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using zavra::platform::DecodedVideoFrame;
using zavra::platform::MediaDecoder;

const char* const kExtensions[] = {".mp4", ".wav", ".mp3", ".ogg", ".webm", ".avi", ".mkv", ".gif"};

// What one pass may decode before it stops: enough for a few seconds of a
// small seed, little enough to keep an input fast (a damaged header may
// make every frame thousands of pixels wide, which is slow but no fault).
constexpr int kMaxOutputs = 200;
constexpr size_t kMaxPixels = size_t(1) << 24;

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "media decoder: %s\n", what);
    std::abort();
}

void DecodeSome(MediaDecoder& decoder) {
    std::vector<float> samples;
    DecodedVideoFrame frame;
    double audioTime = 0.0;
    size_t pixels = 0;
    for (int i = 0; i < kMaxOutputs && pixels < kMaxPixels; ++i) {
        samples.clear();
        const MediaDecoder::Result result = decoder.Next(samples, audioTime, frame);
        if (result == MediaDecoder::Result::End) return;
        if (result == MediaDecoder::Result::Audio) {
            Check(decoder.HasAudio(), "samples from a decoder without sound");
            Check(!samples.empty() && samples.size() % MediaDecoder::kChannels == 0, "a broken block of samples");
        } else {
            Check(decoder.HasVideo(), "a frame from a decoder without video");
            Check(frame.width > 0 && frame.height > 0 &&
                      frame.rgba.size() == size_t(frame.width) * size_t(frame.height) * 4,
                  "a frame whose pixels do not fill its size");
            pixels += frame.rgba.size() / 4;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::fuzz::ModeAndRest input;
    if (!zavra::fuzz::SplitMode(data, size, input)) return 0;
    const std::string path = (zavra::fuzz::ScratchFolder() / (std::string("in") + kExtensions[input.mode & 7])).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(input.rest), static_cast<std::streamsize>(input.length));

    // Bits 3-4: sound only (as the audio player opens files), sound and
    // video (the movie player), video only.
    const int streams = (input.mode >> 3) & 3;
    MediaDecoder::Options options;
    options.audio = streams != 2;
    options.video = streams != 0;
    options.sampleRate = (input.mode & 0x20) != 0 ? 22050 : 48000;

    MediaDecoder decoder;
    std::string error;
    if (!decoder.Open(path, options, error)) {
        Check(!error.empty(), "a refused file without a reason");
        return 0;
    }
    Check(decoder.HasAudio() || decoder.HasVideo(), "an open decoder without a stream");
    const double duration = decoder.Duration();
    DecodeSome(decoder);
    // Back into the middle (or to a time the file does not have), then on.
    decoder.Seek(std::isfinite(duration) ? duration / 2 : 1.0);
    DecodeSome(decoder);
    decoder.Seek((input.mode & 0x40) != 0 ? -3.0 : 1e12);
    DecodeSome(decoder);
    return 0;
}
