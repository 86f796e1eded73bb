/*
 * Carries a shape and its approximation scale through bytes and turns them into a
 * TessellatorResult. The result is itself the callback that collects the tessellator's sets, so it
 * comes back empty when no set arrives. WriteInput and ReadInput must keep the same order, scale
 * before shape, and ReadInput changes its target only once both have been read.
 */
#include "render/shapes/TessellatorJob.h"

#include "foundation/Log.h"
#include "foundation/MemoryStream.h"

namespace zavra::render {

TessellatorResult TessellatorJob::Tessellate(const Shape2D& shape, double scale)
{
    TessellatorResult result(TessellatorResult::kDefaultMaxVertices);
    Tessellator tessellator(&result, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
    tessellator.Tessellate(&shape, scale);
    return result;
}

TessellatorResult TessellatorJob::Execute(int32_t, Input input) { return Tessellate(input.shape, double(input.scale)); }

int32_t TessellatorJob::GetInputSize(const Input& input) { return int32_t(input.shape.GetSerializedSize() + 4); }

bool TessellatorJob::WriteInput(MemoryStream& stream, const Input& input)
{
    if (stream.WriteFloat(input.scale) != 4)
        return false;
    const int64_t before = stream.Tell();
    input.shape.Serialize(stream);
    return stream.Tell() - before == int64_t(input.shape.GetSerializedSize());
}

bool TessellatorJob::ReadInput(const void* bytes, int32_t length, Input& input)
{
    if (!bytes || length < 4)
        return false;
    MemoryStream stream(bytes, length);
    float scale = 0.0f;
    // The range test is negated so that NaN, which fails both comparisons, is refused like 0 and
    // 1e6.
    if (stream.ReadFloat(scale) != 4 || !(scale > 0.0f && scale < 1e6f)) {
        Log(kLogError, "zavra_log:render", "TessellatorJob::ReadInput: bad approximation scale");
        return false;
    }
    auto shape = Shape2D::Deserialize(stream);
    if (!shape)
        return false;
    input.scale = scale;
    input.shape = std::move(*shape);
    return true;
}

TessellatorResult TessellatorJob::ReadResult(const void* bytes, int32_t length)
{
    // A negative length cast straight to uint32_t would become a huge size, so it is passed as 0.
    return TessellatorResult(bytes, length < 0 ? 0u : uint32_t(length));
}

} // namespace zavra::render
