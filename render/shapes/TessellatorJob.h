#pragma once

// One tessellation as a job: a private copy of the shape and the
// approximation scale go to the worker thread, the result comes back to the
// completion on the frame thread.

#include <cstdint>

#include "render/shapes/Shape2D.h"
#include "render/shapes/TessellatorResult.h"

namespace zavra {
class MemoryStream;
}

namespace zavra::render {

// The job kind the renderer registers for tessellation jobs, and their queue.
inline constexpr int32_t kTessellationJobKind = 5;
inline constexpr int32_t kTessellationJobQueue = 0;

struct TessellatorJobInput {
    Shape2D shape;
    float scale = 1.0f;
};

class TessellatorJob {
public:
    using Input = TessellatorJobInput;
    using Result = TessellatorResult;

    // Worker thread. An empty result is a valid result.
    static Result Execute(int32_t id, Input input);

    // Byte form of the input: the scale (float32), then the shape's form.
    static int32_t GetInputSize(const Input& input);
    static bool WriteInput(MemoryStream& stream, const Input& input);
    // False, after logging, when the bytes do not hold a valid input.
    static bool ReadInput(const void* bytes, int32_t length, Input& input);
    static Result ReadResult(const void* bytes, int32_t length);

    // Tessellates a shape on the calling thread exactly as the job does.
    static TessellatorResult Tessellate(const Shape2D& shape, double scale);
};

} // namespace zavra::render
