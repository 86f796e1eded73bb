// The conversion job's records: Execute over real files, the byte forms of
// input and result (a round trip keeps every field; short or damaged bytes
// give a failed result, never a crash), and the job running on the job
// system with its completion on the calling thread.
#include "SWFLoaderTestSupport.h"

#include "entities/xvg/XVGLoaderJob.h"
#include "foundation/JobSystem.h"
#include "foundation/MemoryStream.h"
#include "render/shapes/Shape2D.h"

#include <chrono>
#include <thread>

namespace zavra::xvg::test {
namespace xvgloader_job_test {

using swftest::Bytes;
using swftest::Color;

const Color kRed{255, 0, 0, 255};

// Supplies the two steps the conversion tests share: Run converts a movie built from tags, and
// RoundTrip passes a result through its byte form.
class XVGLoaderJobTest : public SWFLoaderTest {
protected:
    // Every call reads the same movie.swf under folder, and the result comes from Execute itself,
    // so whatever LoadTags does beyond writing the file plays no part in the checks.
    XVGLoaderJobResult Run(const std::vector<Bytes>& tags) {
        LoadTags(tags);  // writes the file
        return XVGLoaderJob::Execute(1, XVGLoaderJobData(Path(PathRoot::None, folder / "movie.swf")));
    }
    // The argument stays in the caller's hands, so the bytes from Serialize are read while the
    // result that produced them is still alive.
    static XVGLoaderJobResult RoundTrip(XVGLoaderJobResult& result) {
        const uint8_t* bytes = result.Serialize();
        return XVGLoaderJobResult::Deserialize(bytes, result.GetSerializedSize());
    }
};

// The size check has to be an ASSERT because the loop indexes both lists by the length of a. A
// failed ASSERT leaves only this helper; the calling test carries on.
void ExpectSameShape(render::Shape2D& a, render::Shape2D& b) {
    ASSERT_EQ(a.GetSubPaths().size(), b.GetSubPaths().size());
    for (size_t i = 0; i < a.GetSubPaths().size(); ++i) {
        EXPECT_EQ(a.GetSubPaths()[i].commands, b.GetSubPaths()[i].commands);
        EXPECT_EQ(a.GetSubPaths()[i].points, b.GetSubPaths()[i].points);
        EXPECT_EQ(a.GetSubPaths()[i].closed, b.GetSubPaths()[i].closed);
    }
}

// A failed result has a short byte form of 4 bytes, the error code alone, and Deserialize must
// accept that length and give the same code back.
TEST_F(XVGLoaderJobTest, MissingFileGivesOnlyTheErrorCode) {
    XVGLoaderJobResult result = XVGLoaderJob::Execute(1, XVGLoaderJobData(Path(PathRoot::None, folder / "none.swf")));
    EXPECT_EQ(result.errorCode, kSWFLoadFailed);
    EXPECT_FALSE(result.unsupported);
    EXPECT_TRUE(result.shapes.empty() && result.placements.empty() && result.images.empty());
    EXPECT_EQ(result.GetSerializedSize(), 4);
    EXPECT_EQ(RoundTrip(result).errorCode, kSWFLoadFailed);
}

TEST_F(XVGLoaderJobTest, OneShapePlacedOnce) {
    XVGLoaderJobResult result =
        Run({swftest::BoxShape(4, kRed, 20, 40, 200, 100), swftest::PlaceObject({1, uint16_t{4}, swftest::Matrix{{}, {}, 100, 0}})});
    EXPECT_EQ(result.errorCode, 0);
    EXPECT_FALSE(result.unsupported);
    ASSERT_EQ(result.shapes.size(), 1u);
    EXPECT_EQ(result.shapes.at(4).id, 4);
    ASSERT_EQ(result.placements.size(), 1u);
    EXPECT_EQ(result.placements[0].kind, kXVGPlacementShape);
    EXPECT_EQ(result.placements[0].id, 4);
    EXPECT_TRUE(result.fonts.empty() && result.texts.empty() && result.images.empty());
    // SWF coordinates are in twips, 20 to the pixel. The box at (20, 40) sized 200 by 100 becomes
    // (1, 2) sized 10 by 5, and the placement's x offset of 100 adds 5 pixels, so x ends at 6.
    EXPECT_EQ(result.bounds, Rectangle(6, 2, 10, 5));
    // Unsupported content converts all the same, and says so.
    XVGLoaderJobResult edit = Run({swftest::BoxShape(4, kRed, 0, 0, 20, 20), swftest::Tag(37, {1, 0})});
    EXPECT_EQ(edit.errorCode, 0);
    EXPECT_TRUE(edit.unsupported);
    EXPECT_EQ(edit.shapes.size(), 1u);
}

TEST_F(XVGLoaderJobTest, ByteFormsRoundTrip) {
    XVGLoaderJobData input(Path(PathRoot::Cache, "swf/intro.swf"));
    // The form takes 8 bytes besides one for each path character: the 13 characters of
    // swf/intro.swf give 21, and the nine digits below give 17.
    EXPECT_EQ(input.GetSerializedSize(), 21);
    EXPECT_EQ(XVGLoaderJobData(Path(PathRoot::None, "123456789")).GetSerializedSize(), 17);
    MemoryStream stream(64, 64);
    ASSERT_TRUE(input.Serialize(stream));
    EXPECT_EQ(stream.Tell(), 21);
    XVGLoaderJobData read;
    // Tell is the number of bytes written, so it serves as the exact input length.
    ASSERT_TRUE(XVGLoaderJobData::Deserialize(stream.GetData(), static_cast<int32_t>(stream.Tell()), read));
    EXPECT_EQ(read.swfPath, input.swfPath);

    const Bytes font = swftest::DefineFont(48, 3, "Sans", {swftest::GlyphBox(500, 1024)});
    swftest::Matrix scaled{{{2.0, 0.5}}, {}, 60, 80};
    // The movie holds a shape, a font, a text that uses font 3, and an image, so each container of
    // the result has something to carry. Of the placements at depths 7, 8 and 9, the first has
    // both a matrix and a colour transform, and the second has neither.
    XVGLoaderJobResult result =
        Run({swftest::BoxShape(1, kRed, 0, 0, 40, 40), font,
             swftest::DefineText(33, 2, {swftest::TextRun{uint16_t{3}, 200, Color{1, 2, 3, 4}, {}, {}, {{0, 20}}}}),
             swftest::LosslessRGB(5, false, 1, 1, {0, 1, 2, 3}),
             swftest::PlaceObject({7, uint16_t{1}, scaled, swftest::Cxform{{{128, 256, 256, 64}}, {{10, 0, 0, 0}}}}),
             swftest::PlaceObject({8, uint16_t{2}}), swftest::PlaceObject({9, uint16_t{5}, {}, {}, 0, true})});
    // Stop here on failure, since a failed result would leave little to compare.
    ASSERT_EQ(result.errorCode, 0);
    XVGLoaderJobResult copy = RoundTrip(result);
    EXPECT_EQ(copy.errorCode, 0);
    EXPECT_EQ(copy.unsupported, result.unsupported);
    ASSERT_EQ(copy.shapes.size(), result.shapes.size());
    for (auto& [key, entry] : result.shapes) {
        // The key is checked before at() is used, and the entry's own id is then compared
        // separately from the key.
        ASSERT_EQ(copy.shapes.count(key), 1u);
        EXPECT_EQ(copy.shapes.at(key).id, entry.id);
        ExpectSameShape(*copy.shapes.at(key).shape, *entry.shape);
    }
    ASSERT_EQ(copy.fonts.size(), 1u);
    EXPECT_EQ(copy.fonts.at(3).glyphs, result.fonts.at(3).glyphs);
    EXPECT_EQ(copy.fonts.at(3).face, result.fonts.at(3).face);
    // Comparing the two faces alone would pass if both lacked the flag, so it is also checked
    // against the constant.
    EXPECT_EQ(copy.fonts.at(3).face.GetFlags(), kSWFFontFaceFlag);
    EXPECT_EQ(copy.fonts.at(3).fontId, 3);
    const XVGText& text = copy.texts.at(2);
    EXPECT_EQ(text.runs.faces, result.texts.at(2).runs.faces);
    EXPECT_EQ(text.runs.glyphs, result.texts.at(2).runs.glyphs);
    EXPECT_EQ(text.matrix, result.texts.at(2).matrix);
    EXPECT_EQ(text.bounds, result.texts.at(2).bounds);
    EXPECT_EQ(text.id, 2);
    EXPECT_EQ(copy.images, result.images);
    ASSERT_EQ(copy.placements.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const XVGPlacement &a = copy.placements[i], &b = result.placements[i];
        EXPECT_EQ(a.matrix, b.matrix);
        EXPECT_EQ(a.colorTransform, b.colorTransform);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.depth, b.depth);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.hasColorTransform, b.hasColorTransform);
    }
    // Placements keep their depth order through the round trip: shape, text, image.
    EXPECT_EQ(copy.placements[1].kind, kXVGPlacementText);
    EXPECT_EQ(copy.placements[2].kind, kXVGPlacementImage);
    EXPECT_FALSE(copy.placements[1].hasColorTransform);
    // A placement without a colour transform must come back with the default one, not with
    // leftover values.
    EXPECT_EQ(copy.placements[1].colorTransform, ColorTransform());
    EXPECT_EQ(copy.bounds, result.bounds);

    // Every cut of the form, and a count made huge, fail cleanly.
    const uint8_t* bytes = result.Serialize();
    const int32_t size = result.GetSerializedSize();
    // A cut of 4 keeps just the error code, which is 0 here, yet a success code with no content
    // after it must read as a failure. Later cuts fall at 11, 18 and so on, landing inside
    // different fields.
    for (int32_t cut = 4; cut < size; cut += 7)
        EXPECT_EQ(XVGLoaderJobResult::Deserialize(bytes, cut).errorCode, kSWFLoadFailed) << cut;
    std::vector<uint8_t> damaged(bytes, bytes + size);
    damaged[5] = 0xFF;  // the shape count
    // Read as a little-endian 32-bit number, bytes 5 to 8 now hold 0x7F0000FF, over two billion
    // and still positive, so a test for negative counts alone would let it through.
    damaged[8] = 0x7F;
    EXPECT_EQ(XVGLoaderJobResult::Deserialize(damaged.data(), size).errorCode, kSWFLoadFailed);
}

TEST_F(XVGLoaderJobTest, RunsOnTheJobSystem) {
    LoadTags({swftest::BoxShape(1, kRed, 0, 0, 20, 20), swftest::PlaceObject({1, uint16_t{1}})});
    JobSystem jobs;
    jobs.Start();
    // Zero means not completed yet, which works because Submit is required below to return an id
    // above zero. The callback writes both locals by reference.
    int32_t completedId = 0;
    XVGLoaderJobResult received;
    const int32_t id = jobs.Submit(
        1,
        MakeJobHolder<XVGLoaderJob>(XVGLoaderJobData(Path(PathRoot::None, folder / "movie.swf")),
                                    [&](int32_t job, XVGLoaderJobResult result) {
                                        completedId = job;
                                        received = std::move(result);
                                    }),
        kXVGLoaderJobKind);
    ASSERT_GT(id, 0);
    // The completion is delivered from ProcessCompleted, so this thread has to keep calling it.
    // The bound of 1000 rounds with 5 ms sleeps makes a lost job fail after five seconds or so
    // instead of hanging.
    for (int i = 0; i < 1000 && completedId == 0; ++i) {
        jobs.ProcessCompleted(10.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Locals are destroyed in reverse order, so jobs would outlive completedId and received, which
    // the callback refers to. Stopping it here happens while they still exist.
    jobs.Stop();
    EXPECT_EQ(completedId, id);
    EXPECT_EQ(received.errorCode, 0);
    EXPECT_EQ(received.placements.size(), 1u);
}

}  // namespace xvgloader_job_test
}  // namespace zavra::xvg::test
