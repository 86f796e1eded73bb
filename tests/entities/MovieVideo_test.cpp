// Video streams in SWF files drawn by the movie bridge on the headless
// context, against ffmpeg's own decoding: Debian's ffmpeg writes a test
// pattern as an SWF of Sorenson H.263 or Screen Video (its SWF muxer places
// the stream and moves it on by the placement's ratio each frame), and the
// ffmpeg command line decodes the same file to RGBA pictures. Every frame
// the movie shows, also after frames skipped in one step and after the
// movie loops to its start, matches ffmpeg's picture of that frame: no
// channel of a pixel differs by more than kTolerance (the same decoder and
// converter; the margin is for the GL sampling). Measured: no difference.
#include "tests/entities/MovieTestSupport.h"

#include <cmath>
#include <string>

namespace zavra::render::test {
namespace movie_video_test {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 10;
constexpr int kTolerance = 4;

class MovieVideoTest : public MovieDrawTest {
protected:
    // Writes the pattern through ffmpeg under the Current root and decodes
    // it with ffmpeg into `oracle`, one RGBA picture after another.
    Path MakeVideo(const std::string& name, const std::string& codec) {
        const Path path(PathRoot::Current, name);
        const std::string absolute = GetFileSystem().GetAbsolutePath(path);
        std::filesystem::create_directories(std::filesystem::path(absolute).parent_path());
        const std::string made = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v " + codec +
                                 " -g 4 " + zavra::test::Quote(absolute);
        EXPECT_EQ(zavra::test::Run(made), 0) << made;
        const std::string raw = folder / (name + ".rgba");
        const std::string decoded = "ffmpeg -v error -nostdin -y -i " + zavra::test::Quote(absolute) +
                                    " -fps_mode passthrough -f rawvideo -pix_fmt rgba " + zavra::test::Quote(raw);
        EXPECT_EQ(zavra::test::Run(decoded), 0) << decoded;
        oracle = zavra::test::ReadBytes(raw);
        return path;
    }

    struct Difference {
        double mean = 0.0;
        int worst = 0;
        // Pixels with a channel more than kTolerance off.
        int far = 0;
    };
    // Our picture's video rectangle against ffmpeg's picture of `frame`.
    Difference Compare(const std::vector<RGBA>& pixels, int frame) const {
        Difference d;
        const size_t base = static_cast<size_t>(frame) * kWidth * kHeight * 4;
        if (oracle.size() < base + kWidth * kHeight * 4) return {255.0, 255, kWidth * kHeight};
        double sum = 0.0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const RGBA got = pixels[size_t(y * kTargetSize + x)];
                const auto* want = reinterpret_cast<const uint8_t*>(oracle.data()) + base + size_t(y * kWidth + x) * 4;
                const int channels[4] = {got.r - want[0], got.g - want[1], got.b - want[2], got.a - want[3]};
                int pixelWorst = 0;
                for (int c : channels) {
                    sum += std::abs(c);
                    pixelWorst = std::max(pixelWorst, std::abs(c));
                }
                d.worst = std::max(d.worst, pixelWorst);
                d.far += pixelWorst > kTolerance;
            }
        }
        d.mean = sum / (kWidth * kHeight * 4);
        return d;
    }

    std::string oracle;
};

TEST_F(MovieVideoTest, FramesMatchFFmpegsDecoding) {
    struct Case {
        const char* codec;
        const char* file;
    };
    const Case cases[] = {{"flv1", "sorenson.swf"}, {"flashsv", "screen.swf"}};
    int32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const Path path = MakeVideo(c.file, c.codec);
        ASSERT_EQ(oracle.size(), size_t(kFrames) * kWidth * kHeight * 4);
        ScaleformPlayer::MovieEntry* entry = Load(++id, path);
        ASSERT_NE(entry, nullptr);
        PlaceOnTarget(*entry);
        // Frame by frame, then a step of three frames at once (two skipped),
        // then on to the end and round to the start again.
        const std::vector<std::pair<int, int>> steps = {{0, 0}, {100, 1}, {100, 2}, {300, 5}, {100, 6},
                                                        {300, 9}, {100, 0}, {100, 1}};
        double worstMean = 0.0;
        int worst = 0;
        for (const auto& [ms, frame] : steps) {
            AdvanceClockMs(static_cast<uint64_t>(ms));
            const Difference d = Compare(Draw(*entry), frame);
            EXPECT_LE(d.worst, kTolerance) << "frame " << frame;
            worstMean = std::max(worstMean, d.mean);
            worst = std::max(worst, d.worst);
        }
        std::printf("%s: mean difference at most %.3f, largest %d\n", c.codec, worstMean, worst);
    }
}

// Neighbouring frames of the pattern differ beyond the tolerance in many
// pixels, so showing the wrong one fails the comparison.
TEST_F(MovieVideoTest, NeighbouringFramesAreTellable) {
    const Path path = MakeVideo("tell.swf", "flv1");
    ScaleformPlayer::MovieEntry* entry = Load(1, path);
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    AdvanceClockMs(100);
    const std::vector<RGBA> second = Draw(*entry);
    const Difference right = Compare(second, 1), wrong = Compare(second, 0);
    EXPECT_EQ(right.far, 0);
    EXPECT_GT(wrong.far, 40);
    std::printf("frame 1 against frame 0's picture: %d pixels beyond the tolerance\n", wrong.far);
}

}  // namespace movie_video_test
}  // namespace zavra::render::test
