// Video streams in the movie player: DefineVideoStream and VideoFrame as
// the test writer lays them out from the file format; frames gathered from
// the main timeline and from sprites; key frames of Sorenson H.263 as
// ffprobe reports the picture types of a stream Debian's ffmpeg wrote; and
// the order in which a stream's player hands frames to the decoder,
// recorded by a decoder that stands in for the platform's.
#include "MovieFixture.h"
#include "SwfFixture.h"

#include "tests/foundation/TestFolder.h"

#include "swf/player/MovieDefinition.h"
#include "swf/player/VideoStream.h"
#include "swf/video/DEFINEVIDEOSTREAM.h"
#include "swf/video/VIDEOFRAME.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace video_stream_test {

using swftest::BitWriter;
using swftest::Bytes;
using swftest::Concat;
using xvg::player::Character;
using xvg::player::MovieDefinition;
using xvg::player::VideoStreamPlayer;

Bytes StreamTag(uint16_t id, uint16_t frames, uint16_t width, uint16_t height, uint8_t deblocking, bool smoothing,
                uint8_t codec) {
    BitWriter w;
    w.U16(id).U16(frames).U16(width).U16(height);
    w.UB(0, 4).UB(deblocking, 3).UB(smoothing ? 1 : 0, 1).U8(codec);
    return swftest::Tag(60, w.Take());
}

Bytes FrameTag(uint16_t stream, uint16_t number, const Bytes& data) {
    BitWriter w;
    w.U16(stream).U16(number).Raw(data);
    return swftest::Tag(61, w.Take(), data.size() > 40);
}

TEST(VideoTags, ReadTheirFields) {
    auto stream = swftest::ParseTagAs<xvg::swf::DEFINEVIDEOSTREAM>(StreamTag(7, 300, 320, 240, 5, true, 4));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->characterId, 7);
    EXPECT_EQ(stream->frameCount, 300);
    EXPECT_EQ(stream->width, 320);
    EXPECT_EQ(stream->height, 240);
    EXPECT_EQ(stream->deblocking, 5);
    EXPECT_TRUE(stream->smoothing);
    EXPECT_EQ(stream->codecId, 4);

    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                        25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
    for (const Bytes& payload : {Bytes{}, Bytes{9}, data}) {
        auto frame = swftest::ParseTagAs<xvg::swf::VIDEOFRAME>(FrameTag(7, 12, payload));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->streamId, 7);
        EXPECT_EQ(frame->frameNumber, 12);
        EXPECT_EQ(frame->data, payload);
    }
}

std::shared_ptr<MovieDefinition> LoadVideoMovie(const Bytes& file) {
    auto definition = std::make_shared<MovieDefinition>("video.swf");
    definition->LoadBytes(file);
    return definition;
}

// Frames reach their stream from the main timeline and from sprites; a
// frame of an undefined stream, or one before its stream, is dropped; a
// frame number given twice keeps the later data.
TEST(VideoStream, GathersItsFramesFromEveryTimeline) {
    using swftest::Placement;
    const Bytes tags = Concat({FrameTag(3, 0, {0xEE}), StreamTag(3, 4, 16, 8, 0, false, 2),
                               swftest::Sprite(9, 2, Concat({FrameTag(3, 1, {0x11}), swftest::ShowFrame(),
                                                             FrameTag(3, 2, {0x22}), swftest::ShowFrame()})),
                               FrameTag(3, 0, {0x00}), FrameTag(5, 0, {0x55}), FrameTag(3, 3, {0x30}),
                               FrameTag(3, 3, {0x33}), swftest::Place(Placement(1).Of(3)), swftest::ShowFrame()});
    auto definition = LoadVideoMovie(swftest::MovieFile(tags, 1));
    ASSERT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
    const Character* video = definition->FindCharacter(3);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->kind, Character::Video);
    ASSERT_NE(video->video, nullptr);
    const std::map<uint16_t, Bytes> expected = {{0, {0x00}}, {1, {0x11}}, {2, {0x22}}, {3, {0x33}}};
    EXPECT_EQ(video->video->frames, expected);
    EXPECT_EQ(video->video->codecId, 2);
    EXPECT_EQ(video->bounds.xMax, 16 * 20);
    EXPECT_EQ(video->bounds.yMax, 8 * 20);
    EXPECT_EQ(definition->FindCharacter(5), nullptr);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stream of Sorenson H.263 with a key frame every fourth frame, written
// by ffmpeg's SWF muxer; ffprobe's decoding tells each frame's picture type.
TEST(VideoStream, FindsTheKeyFramesFFmpegDecodes) {
    zavra::test::TestFolder folder;
    const std::string movie = folder / "keys.swf";
    ASSERT_EQ(zavra::test::Run("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1.2 -c:v flv1 -g 4 " +
                               zavra::test::Quote(movie)),
              0);
    const std::string types = folder / "types.txt";
    ASSERT_EQ(zavra::test::Run("ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 " +
                               zavra::test::Quote(movie) + " > " + zavra::test::Quote(types)),
              0);
    std::vector<bool> intra;
    for (char c : ReadFile(types)) {
        if (c == 'I' || c == 'P') intra.push_back(c == 'I');
    }
    ASSERT_EQ(intra.size(), 12u);
    const std::string bytes = ReadFile(movie);
    auto definition = LoadVideoMovie(Bytes(bytes.begin(), bytes.end()));
    ASSERT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
    const Character* video = definition->FindCharacter(0);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->video, nullptr);
    ASSERT_EQ(video->video->frames.size(), intra.size());
    size_t i = 0;
    for (const auto& [number, data] : video->video->frames) {
        EXPECT_EQ(number, i);
        EXPECT_EQ(video->video->IsKeyFrame(number, data), intra[i]) << "frame " << number;
        ++i;
    }
}

// Stands in for the platform's decoder: records each frame it is handed by
// the number in its second byte, and each reset; every frame gives a
// picture of one pixel holding that number.
struct DecoderLog {
    std::vector<int> calls;  // a frame number, or -1 for a reset
};

class RecordingDecoder final : public zavra::VideoFrameDecoder {
public:
    explicit RecordingDecoder(std::shared_ptr<DecoderLog> log) : log_(std::move(log)) {}
    bool Decode(const uint8_t* data, size_t size, zavra::VideoPicture& picture) override {
        if (size < 2) return false;
        log_->calls.push_back(data[1]);
        picture.width = picture.height = 1;
        picture.rgba = {data[1], 0, 0, 255};
        return true;
    }
    void Reset() override { log_->calls.push_back(-1); }

private:
    std::shared_ptr<DecoderLog> log_;
};

class RecordingFactory final : public zavra::VideoDecoderFactory {
public:
    std::unique_ptr<zavra::VideoFrameDecoder> Create(zavra::VideoCodec codec, int32_t, int32_t) override {
        if (codec != zavra::VideoCodec::VP6) return nullptr;
        return std::make_unique<RecordingDecoder>(log);
    }
    std::shared_ptr<DecoderLog> log = std::make_shared<DecoderLog>();
};

class VideoStreamPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        zavra::VideoDecoderFactory::Register([this] { return std::shared_ptr<zavra::detail::Service>(factory); });
    }
    void TearDown() override {
        zavra::VideoDecoderFactory::Register([] { return std::shared_ptr<zavra::detail::Service>(); });
    }

    // A VP6 stream (a key frame's first byte has its high bit clear) of the
    // given frame numbers and key frames; each frame's second byte is its
    // number.
    static std::shared_ptr<xvg::player::VideoStream> Stream(const std::vector<int>& numbers,
                                                           const std::vector<int>& keys, uint8_t codec = 4) {
        auto stream = std::make_shared<xvg::player::VideoStream>();
        stream->codecId = codec;
        stream->width = stream->height = 1;
        for (int n : numbers) {
            const bool key = std::find(keys.begin(), keys.end(), n) != keys.end();
            stream->frames[static_cast<uint16_t>(n)] = {static_cast<uint8_t>(key ? 0x00 : 0x80), static_cast<uint8_t>(n)};
        }
        return stream;
    }

    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>();
};

TEST_F(VideoStreamPlayerTest, DecodesInStreamOrderFromKeyFrames) {
    struct Step {
        int show;
        std::vector<int> decoded;  // handed to the decoder by this step (-1 a reset)
        int shown;                 // the frame the picture shows
    };
    struct Case {
        const char* name;
        std::vector<int> numbers;
        std::vector<int> keys;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"forward", {0, 1, 2, 3}, {0}, {{0, {-1, 0}, 0}, {1, {1}, 1}, {2, {2}, 2}, {2, {}, 2}}},
        // Skipped frames are decoded on the way.
        {"skipping", {0, 1, 2, 3, 4}, {0}, {{0, {-1, 0}, 0}, {3, {1, 2, 3}, 3}}},
        // A jump starts at the key frame before the target.
        {"jumpToAKeyFrame", {0, 1, 2, 3, 4, 5, 6}, {0, 4}, {{5, {-1, 4, 5}, 5}, {6, {6}, 6}}},
        // Back: a reset, then again from the key frame.
        {"backwards", {0, 1, 2, 3, 4, 5}, {0, 4}, {{0, {-1, 0}, 0}, {1, {1}, 1}, {5, {-1, 4, 5}, 5}, {2, {-1, 0, 1, 2}, 2}}},
        // Past the decoded frame and a key frame: from the key frame, not on.
        {"pastAKeyFrame", {0, 1, 2, 3, 4, 5}, {0, 4}, {{1, {-1, 0, 1}, 1}, {5, {-1, 4, 5}, 5}}},
        // A number without a frame shows the nearest earlier one.
        {"gaps", {0, 2, 5}, {0}, {{1, {-1, 0}, 0}, {4, {2}, 2}, {9, {5}, 5}}},
        // Before the stream's first frame nothing shows.
        {"beforeTheFirst", {3, 4}, {3}, {{1, {}, -1}, {4, {-1, 3, 4}, 4}}},
        // The first frame counts as a key frame whatever it says.
        {"firstFrameIsKey", {0, 1, 2}, {}, {{2, {-1, 0, 1, 2}, 2}}},
    };
    for (const Case& c : cases) {
        factory->log->calls.clear();
        VideoStreamPlayer player(Stream(c.numbers, c.keys), "test.swf");
        for (const Step& step : c.steps) {
            const size_t before = factory->log->calls.size();
            bool changed = false;
            const zavra::VideoPicture* picture = player.Show(static_cast<uint16_t>(step.show), changed);
            const std::vector<int> decoded(factory->log->calls.begin() + static_cast<std::ptrdiff_t>(before),
                                           factory->log->calls.end());
            EXPECT_EQ(decoded, step.decoded) << c.name << " showing " << step.show;
            EXPECT_EQ(player.GetShownFrame(), step.shown) << c.name << " showing " << step.show;
            if (step.shown < 0) {
                EXPECT_EQ(picture, nullptr) << c.name;
            } else {
                ASSERT_NE(picture, nullptr) << c.name;
                EXPECT_EQ(picture->rgba[0], step.shown) << c.name << " showing " << step.show;
                EXPECT_EQ(changed, !step.decoded.empty()) << c.name << " showing " << step.show;
            }
        }
    }
}

// A long way to the frame asked for is covered a bounded number of frames
// per call, so no call stalls; the picture follows as the calls go on.
TEST_F(VideoStreamPlayerTest, CoversALongWayOverSeveralCalls) {
    std::vector<int> numbers;
    for (int n = 0; n < 200; ++n) numbers.push_back(n);
    VideoStreamPlayer player(Stream(numbers, {0}), "test.swf");
    bool changed = false;
    const int per = VideoStreamPlayer::kMaxDecodesPerShow;
    for (int call = 1; call <= 4; ++call) {
        player.Show(199, changed);
        EXPECT_EQ(player.GetDecodeCount(), std::min(200, call * per));
        EXPECT_EQ(player.GetShownFrame(), std::min(199, call * per - 1));
    }
    player.Show(199, changed);
    EXPECT_EQ(player.GetDecodeCount(), 200);
    EXPECT_FALSE(changed);
}

// Without a decoder for the codec nothing shows, the log says so once, and
// the stream is not tried again.
TEST_F(VideoStreamPlayerTest, ACodecWithoutDecoderShowsNothing) {
    VideoStreamPlayer player(Stream({0, 1}, {0}, 2), "test.swf");
    bool changed = true;
    EXPECT_EQ(player.Show(0, changed), nullptr);
    EXPECT_FALSE(changed);
    EXPECT_EQ(player.Show(1, changed), nullptr);
    EXPECT_TRUE(factory->log->calls.empty());
}

}  // namespace video_stream_test
