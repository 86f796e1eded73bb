/*
 * Checks that tessellation gives the same answer whether it is called directly, run through a job
 * holder, or carried through bytes. One sample shape feeds both tests. The first writes an input,
 * reads it back and then feeds the reader damaged copies; the second takes a direct tessellation
 * as the reference for the holder's callback and for a result that was serialized and read.
 */
#include "render/shapes/TessellatorJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "foundation/JobSystem.h"
#include "foundation/MemoryStream.h"

namespace zavra::render {
namespace tessellator_job_test {

// Two sub-paths that lead to three batches: a curved outline that returns to (0, 0), filled and
// stroked 2 wide, then an open line whose stroke width of 0 makes it a hairline.
Shape2D SampleShape()
{
    Shape2D shape;
    shape.BeginFill(FillStyle(Color(1, 0, 0, 1)));
    shape.SetStrokeColor(Color(0, 0, 1, 1), 2);
    shape.MoveTo(0, 0);
    shape.QuadTo(10, 20, 20, 0);
    shape.CubicTo(15, -10, 5, -10, 0, 0);
    shape.BeginPath();
    shape.SetStrokeColor(Color(0, 1, 0, 1), 0);
    shape.AddLine(0, 30, 30, 30);
    return shape;
}

TEST(TessellatorJob, InputByteFormRoundTrip)
{
    const TessellatorJobInput input{SampleShape(), 16.0f};
    MemoryStream out(16, 1024);
    ASSERT_TRUE(TessellatorJob::WriteInput(out, input));
    // The size announced beforehand has to equal the bytes really written.
    EXPECT_EQ(out.Tell(), int64_t(TessellatorJob::GetInputSize(input)));
    TessellatorJobInput read;
    ASSERT_TRUE(TessellatorJob::ReadInput(out.GetData(), int32_t(out.Tell()), read));
    EXPECT_EQ(read.scale, 16.0f);
    ASSERT_EQ(read.shape.GetSubPaths().size(), input.shape.GetSubPaths().size());
    for (size_t i = 0; i < read.shape.GetSubPaths().size(); ++i) {
        EXPECT_EQ(read.shape.GetSubPaths()[i].commands, input.shape.GetSubPaths()[i].commands);
        EXPECT_EQ(read.shape.GetSubPaths()[i].points, input.shape.GetSubPaths()[i].points);
    }
    const std::vector<uint8_t> good(out.GetData(), out.GetData() + out.Tell());
    // Cuts of 0 and 3 end inside the four-byte scale, 4 right behind it, and the last one lacks a
    // single byte.
    for (int32_t cut : {0, 3, 4, 20, int32_t(good.size()) - 1})
        EXPECT_FALSE(TessellatorJob::ReadInput(good.data(), cut, read)) << cut;
    std::vector<uint8_t> badScale = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scale is the first four bytes, so the shape behind it stays intact and the NaN alone
    // must cause the refusal.
    std::memcpy(badScale.data(), &nan, 4);
    EXPECT_FALSE(TessellatorJob::ReadInput(badScale.data(), int32_t(badScale.size()), read));
}

TEST(TessellatorJob, HolderExecutesAndCompletesWithTheSameResultAsADirectTessellation)
{
    const Shape2D shape = SampleShape();
    const TessellatorResult direct = TessellatorJob::Tessellate(shape, 16.0);
    ASSERT_EQ(direct.batches.size(), 3u) << "fill, stroke outline, then the hairline of the open sub-path";
    // Without this flag the test would pass if the callback, which holds the comparisons, did not
    // run.
    bool completed = false;
    auto holder = MakeJobHolder<TessellatorJob>(TessellatorJobInput{shape, 16.0f},
                                                [&](int32_t, TessellatorResult result) {
                                                    completed = true;
                                                    EXPECT_EQ(result.mesh.vertexBytes, direct.mesh.vertexBytes);
                                                    EXPECT_EQ(result.mesh.indexBytes, direct.mesh.indexBytes);
                                                    EXPECT_EQ(result.batches.size(), direct.batches.size());
                                                });
    holder->Execute();
    holder->Complete();
    EXPECT_TRUE(completed);

    // Serializes a second tessellation, so that direct stays an untouched reference.
    TessellatorResult copy = TessellatorJob::Tessellate(shape, 16.0);
    const MemoryStream* bytes = copy.Serialize();
    const TessellatorResult read = TessellatorJob::ReadResult(bytes->GetData(), int32_t(copy.SerializedSize()));
    EXPECT_EQ(read.mesh.vertexBytes, direct.mesh.vertexBytes);
    EXPECT_EQ(read.batches.size(), direct.batches.size());
}

}  // namespace tessellator_job_test
} // namespace zavra::render
