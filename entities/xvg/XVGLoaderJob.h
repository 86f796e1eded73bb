#pragma once
// The background job that converts a SWF file for the converted-SWF entity:
// its input (the SWF's path), its result (the loader's result code, whether
// the file holds anything the conversion does not support, the converted
// content and its bounds) and the byte forms of both for job systems that
// pass them as bytes. Execute runs on the job system's worker thread
// (queue 1) and touches only its own loader, the SWF file and the bitmap
// files the loader writes; the result reaches the frame thread through the
// completion, which takes its maps over.
//
// Failures are results: a SWF that cannot be opened or read gives a non-zero
// error code and nothing else. Deserialize never trusts its bytes: counts
// are checked against what is left, and a short or inconsistent form gives
// a result with error code kSWFLoadFailed.

#include "entities/xvg/XVGContent.h"
#include "foundation/Path.h"
#include "foundation/Rectangle.h"

#include <cstdint>
#include <memory>

namespace zavra {
class MemoryStream;
class Stream;
}

namespace zavra::xvg {

inline constexpr int32_t kXVGLoaderJobKind = 8;

struct XVGLoaderJobData {
    XVGLoaderJobData() = default;
    explicit XVGLoaderJobData(Path path) : swfPath(std::move(path)) {}

    // Root kind, then the path text as an int32 length and its bytes.
    int32_t GetSerializedSize() const { return static_cast<int32_t>(swfPath.GetString().size()) + 8; }
    bool Serialize(MemoryStream& stream) const;
    // False when the bytes do not hold the form.
    static bool Deserialize(const void* bytes, int32_t size, XVGLoaderJobData& out);

    Path swfPath;
};

struct XVGLoaderJobResult {
    XVGLoaderJobResult();
    ~XVGLoaderJobResult();
    XVGLoaderJobResult(XVGLoaderJobResult&&) noexcept;
    XVGLoaderJobResult& operator=(XVGLoaderJobResult&&) noexcept;

    // The byte form, built once and kept; its size is the stream position
    // after writing.
    const uint8_t* Serialize();
    int32_t GetSerializedSize();
    static XVGLoaderJobResult Deserialize(const void* bytes, int32_t size);

    int32_t errorCode = 0;
    // The file holds tags or features the conversion does not support.
    bool unsupported = false;
    std::map<int32_t, XVGShape> shapes;
    std::map<int32_t, XVGFont> fonts;
    std::map<int32_t, XVGText> texts;
    std::map<int32_t, Path> images;
    std::vector<XVGPlacement> placements;
    // The placed shapes and texts under their placements, in units.
    Rectangle bounds;
    std::unique_ptr<MemoryStream> serialized;

private:
    void WriteTo(Stream& stream) const;
};

// The bounds of what the placements put on the stage: each placed shape's
// and text's bounds through its placement matrix. Images are left out (their
// size is in their files); empty content gives the zero rectangle.
Rectangle GetPlacedBounds(XVGContent& content);

struct XVGLoaderJob {
    using Input = XVGLoaderJobData;
    using Result = XVGLoaderJobResult;

    static Result Execute(int32_t id, Input input);
    static Result Failure();
    static int32_t GetInputSize(const Input& input) { return input.GetSerializedSize(); }
    static bool WriteInput(MemoryStream& stream, const Input& input) { return input.Serialize(stream); }
    static Result ReadResult(const void* bytes, int32_t length) { return Result::Deserialize(bytes, length); }
};

}  // namespace zavra::xvg
