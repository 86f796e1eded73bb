// The media decoder against the ffmpeg command line decoding the same files:
// a stream that changes its sound part way (a chained Ogg file, each link
// with its own channels and rate) keeps its length, and frames of any width
// come out as ffmpeg's own RGBA pictures; a sound whose header claims an
// impossible rate, or a header asking for gigabytes, gives nothing instead of
// stalling its thread.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/TestPaths.h"
#include "platform/linux/MediaDecoder.h"
#include "tests/platform/linux/MediaFixtures.h"

namespace zavra::platform {
namespace {

using test::TestFolder;

struct Link {
    int channels;
    int rate;
};

// A Vorbis tone of `seconds` with the link's channels and rate.
std::string MakeLink(const TestFolder& folder, const std::string& name, const Link& link, double seconds) {
    const std::string path = folder / name;
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=" +
                                std::to_string(link.rate) + ":duration=" + std::to_string(seconds) + " -ac " +
                                std::to_string(link.channels) + " -c:a libvorbis " + test::Quote(path);
    EXPECT_EQ(test::Run(command), 0) << command;
    return path;
}

// Seconds of stereo sound ffmpeg's own decoding gives for the whole file.
double FfmpegSeconds(const TestFolder& folder, const std::string& path, int32_t rate) {
    const std::string raw = folder / "decoded.raw";
    const std::string command = "ffmpeg -v error -nostdin -y -i " + test::Quote(path) + " -f f32le -ac 2 -ar " +
                                std::to_string(rate) + " " + test::Quote(raw);
    EXPECT_EQ(test::Run(command), 0) << command;
    return double(test::ReadBytes(raw).size()) / (2 * sizeof(float)) / rate;
}

// Seconds of stereo sound the decoder gives for the whole file.
double DecodedSeconds(const std::string& path, int32_t rate) {
    MediaDecoder decoder;
    std::string error;
    MediaDecoder::Options options;
    options.sampleRate = rate;
    if (!decoder.Open(path, options, error)) {
        ADD_FAILURE() << error;
        return -1.0;
    }
    size_t frames = 0;
    std::vector<float> samples;
    DecodedVideoFrame frame;
    double time = 0.0;
    while (decoder.Next(samples, time, frame) == MediaDecoder::Result::Audio) {
        frames += samples.size() / MediaDecoder::kChannels;
        samples.clear();
    }
    return double(frames) / rate;
}

// A mono 16-bit PCM WAV file of 4,000 samples whose header claims `rate`.
std::string PcmWav(uint32_t rate) {
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const uint32_t samples = 4000;
    return "RIFF" + le(36 + samples * 2, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
           le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(samples * 2, 4) + std::string(samples * 2, '\x10');
}

TEST(MediaDecoderTest, AChainedFileKeepsTheLengthOfEveryLinkWhateverItsChannelsAndRate) {
    TestFolder folder;
    struct Case {
        const char* name;
        Link first, second;
    };
    const Case cases[] = {
        {"mono then stereo at a higher rate", {1, 8000}, {2, 22050}},
        {"stereo then mono at a lower rate", {2, 22050}, {1, 8000}},
        {"six channels then stereo", {6, 44100}, {2, 44100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = MakeLink(folder, "first.ogg", c.first, 0.25);
        const std::string second = MakeLink(folder, "second.ogg", c.second, 0.25);
        const std::string chained = folder / "chained.ogg";
        test::WriteBytes(chained, test::ReadBytes(first) + test::ReadBytes(second));
        const double expected = FfmpegSeconds(folder, chained, 48000);
        ASSERT_GT(expected, 0.45);
        // Resamplers started afresh at a link may differ by a few samples.
        EXPECT_NEAR(DecodedSeconds(chained, 48000), expected, 0.005);
    }
}

TEST(MediaDecoderTest, ASoundClaimingAnImpossibleRateGivesNothing) {
    // PCM WAV files of 4,000 samples whose header claims an impossible rate:
    // setting a resampler up for 840 MHz took 20 s and a gigabyte, and 1 Hz
    // resampled to 48 kHz made one block of 1.5 GB.
    struct Case {
        const char* what;
        uint32_t rate;
    };
    const Case cases[] = {{"840 MHz", 840925184}, {"1 Hz", 1}, {"999 Hz", 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder;
        const std::string path = folder / "claims.wav";
        test::WriteBytes(path, PcmWav(c.rate));
        MediaDecoder decoder;
        std::string error;
        if (!decoder.Open(path, {}, error)) continue;  // refused at once: as good
        std::vector<float> out;
        DecodedVideoFrame frame;
        double time = 0.0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(decoder.Next(out, time, frame), MediaDecoder::Result::End);
        EXPECT_TRUE(out.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // The lowest rate taken, as a check that the files above are sound
    // otherwise: 4,000 samples at 1 kHz are 4 s (less the few samples the
    // resampler holds back at the end, 16 ms at this rate).
    TestFolder folder;
    const std::string path = folder / "slow.wav";
    test::WriteBytes(path, PcmWav(1000));
    EXPECT_NEAR(DecodedSeconds(path, 48000), 4.0, 0.02);
}

TEST(MediaDecoderTest, ASeekPastTheLastTimeOfTheClockLeavesTheDecoderUsable) {
    // Half the length a damaged header claims can lie past the last time
    // FFmpeg's clock holds (292,000 years; found by the fuzz target): such a
    // seek goes as far as any can, and a seek back gives sound again.
    TestFolder folder;
    const std::string path = folder / "tone.wav";
    test::WriteBytes(path, PcmWav(8000));
    MediaDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(path, {}, error)) << error;
    for (const double far : {1.5e14, 1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(far);
        decoder.Seek(far);
        ASSERT_TRUE(decoder.Seek(0.25));
        std::vector<float> out;
        DecodedVideoFrame frame;
        double time = 0.0;
        ASSERT_EQ(decoder.Next(out, time, frame), MediaDecoder::Result::Audio);
        EXPECT_NEAR(time, 0.25, 0.001);
        EXPECT_FALSE(out.empty());
    }
}

TEST(MediaDecoderTest, HeadersClaimingGigabytesFailAtOnce) {
    // Files found by the fuzz target (behind its mode byte): a 118-byte WAV
    // file whose header makes FFmpeg ask for a block of gigabytes (zero-filled
    // for 14 s before the file was refused), and a 1.7 KB WebM file whose
    // frames claim a gigabyte of RGBA each (13 s of converting).
    for (const char* name : {"huge-block-claimed.wav", "huge-frames.webm"}) {
        SCOPED_TRACE(name);
        TestFolder folder;
        const std::string input =
            test::ReadBytes(std::string(::zavra::test::SourceDir()) + "/tests/platform/linux/fuzz/media_decoder/crashes/" + name);
        ASSERT_GT(input.size(), 100u);
        const std::string path = folder / (std::string("claims") + std::strrchr(name, '.'));
        test::WriteBytes(path, input.substr(1));
        const auto start = std::chrono::steady_clock::now();
        MediaDecoder decoder;
        std::string error;
        if (decoder.Open(path, {.audio = true, .video = true}, error)) {
            std::vector<float> out;
            DecodedVideoFrame frame;
            double time = 0.0;
            while (decoder.Next(out, time, frame) != MediaDecoder::Result::End) out.clear();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(MediaDecoderTest, NarrowFramesDecodeAsFfmpegShowsThem) {
    // Widths that are not a multiple of the converter's block of pixels.
    TestFolder folder;
    for (const int width : {2, 6, 30}) {
        SCOPED_TRACE(width);
        const std::string movie = folder / "narrow.mkv";
        const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=" + std::to_string(width) +
                                    "x24:rate=25:duration=0.12 -pix_fmt yuv420p -c:v ffv1 " + test::Quote(movie);
        ASSERT_EQ(test::Run(command), 0) << command;
        MediaDecoder decoder;
        std::string error;
        ASSERT_TRUE(decoder.Open(movie, {.audio = false, .video = true}, error)) << error;
        std::vector<float> samples;
        DecodedVideoFrame frame;
        double time = 0.0;
        int frames = 0;
        const size_t frameBytes = size_t(width) * 24 * 4;
        const std::string all = test::ExtractAllFrames(folder, movie);
        ASSERT_EQ(all.size(), 3 * frameBytes);
        while (decoder.Next(samples, time, frame) == MediaDecoder::Result::Video) {
            ASSERT_EQ(frame.width, width);
            ASSERT_EQ(frame.height, 24);
            ASSERT_EQ(frame.rgba.size(), frameBytes);
            ASSERT_LT(frames, 3);
            const std::string theirs = all.substr(size_t(frames) * frameBytes, frameBytes);
            double difference = 0.0;
            for (size_t i = 0; i < theirs.size(); ++i) difference += std::abs(int(frame.rgba[i]) - int(uint8_t(theirs[i])));
            // The same conversion as ffmpeg's: equal but for rounding.
            EXPECT_LT(difference / double(theirs.size()), 0.5) << "frame at " << frame.time;
            ++frames;
        }
        EXPECT_EQ(frames, 3);
    }
}

}  // namespace
}  // namespace zavra::platform
