#pragma once
// The renderer's background jobs that turn pictures into files and files into
// pictures: the static-mipmap loader and the tile writer of image models, the
// file copy, and the PNG writer of render-to-texture snapshots. Each is a job
// type of the job system (Input, Result, Execute on the worker thread, and the
// byte forms used by job systems that pass records as bytes).

#include <cstdint>
#include <vector>

#include "foundation/Path.h"
#include "render/image/TileGrid.h"
#include "render/image/ImageBuffer.h"

namespace zavra {
class IJobSystem;
class MemoryStream;
class Stream;
}  // namespace zavra

namespace zavra::render {

// The byte form of a Path inside job records: int32 root, then the string as an
// int32 length and its bytes.
void SerializePath(Stream& stream, const Path& path);
bool DeserializePath(Stream& stream, Path& path);
int32_t SerializedPathSize(const Path& path);

// --- static mipmap levels ----------------------------------------------------

inline constexpr int32_t kMaxStaticLevels = 8;

// Flat record: int32 firstLevel, levelCount, kind, path root, then the path
// string and a zero byte. Also its own byte form.
struct MipmapLoaderJobData {
    std::vector<uint8_t> bytes;

    static MipmapLoaderJobData Build(const Path& source, int32_t firstLevel, int32_t levelCount, int32_t kind);
    static bool FromBytes(const void* data, int32_t size, MipmapLoaderJobData& out);
    int32_t GetFirstLevel() const;
    int32_t GetLevelCount() const;
    int32_t GetKind() const;
    Path GetPath() const;
};

// Flat record: int32 offsets[8] (counted from byte 36), int32 failed, then the
// level buffers one after the other, each with power-of-two rounding.
class MipmapLoaderJobResult {
public:
    MipmapLoaderJobResult() = default;
    // Headers for levelCount levels halving from the source's size; pixels
    // are not filled. Failed when the block cannot be allocated.
    MipmapLoaderJobResult(const ImageBuffer& source, int32_t levelCount);
    static MipmapLoaderJobResult Failed();
    // A result from its byte form; failed when shorter than 36 bytes or when
    // the levels do not fit the block.
    static MipmapLoaderJobResult FromBytes(const void* data, int32_t size);

    bool IsFailed() const;
    int32_t GetLevelCount() const { return levelCount_; }
    ImageBuffer* GetLevel(int32_t index);
    const std::vector<uint8_t>& GetBytes() const { return bytes_; }

    static constexpr int32_t kHeaderBytes = 36;

private:
    std::vector<uint8_t> bytes_;
    int32_t levelCount_ = 0;
};

struct MipmapLoaderJob {
    using Input = MipmapLoaderJobData;
    using Result = MipmapLoaderJobResult;
    static Result Execute(int32_t id, Input input);
    static int32_t GetInputSize(const Input& input);
    static bool WriteInput(MemoryStream& stream, const Input& input);
    static Result ReadResult(const void* bytes, int32_t length);
    static Result Failure() { return MipmapLoaderJobResult::Failed(); }
};

// The static levels of a picture: read from the cache file of the first one,
// or derived from the source (and the cache file written); then premultiplied
// and box-filtered down to the last.
MipmapLoaderJobResult LoadMipmapCached(int32_t id, const MipmapLoaderJobData& input);

// --- dynamic mipmap tiles ----------------------------------------------------

struct MipmapWriterJobData {
    Path path;
    std::vector<TileGrid> levels;  // dynamic levels 0 ... n - 1
    int32_t kind = 0;
    // The job system the job runs on, asked whether the job was cancelled;
    // null for the process-wide one. Not part of the byte form.
    IJobSystem* jobs = nullptr;

    // Path record, int32 count, count grids of six int32, int32 kind.
    int32_t GetSize() const;
    bool Write(Stream& stream) const;
    static MipmapWriterJobData Create(const void* bytes, int32_t size);
};

struct MipmapWriterJob {
    using Input = MipmapWriterJobData;
    using Result = int32_t;  // 0 success, -1 failure
    static Result Execute(int32_t id, Input input);
    static int32_t GetInputSize(const Input& input);
    static bool WriteInput(MemoryStream& stream, const Input& input);
    static Result ReadResult(const void* bytes, int32_t length);
    static Result Failure() { return -1; }

    // Writes the tiles of one level that do not exist yet; false when one of
    // them could not be written.
    static bool WriteLevelTiles(const ImageBuffer& picture, const Path& source, int32_t level, const TileGrid& grid,
                                int32_t kind, bool levelZeroIsSource);
};

// --- file copy ---------------------------------------------------------------

struct FileCopyJobData {
    Path path;
    int32_t size = 0;
    const uint8_t* content = nullptr;  // not owned; only after Deserialize
    std::vector<uint8_t> storage;      // keeps deserialised bytes alive when asked to

    // Measures the source; false (logged) when it cannot be opened.
    static bool Init(FileCopyJobData& data, const Path& source);
    // Path record, int32 size, then the file's content read in 4096-byte chunks.
    bool GetData(Stream& stream) const;
    int32_t GetSize() const;
    // Points the content into the bytes, which must outlive the data.
    static FileCopyJobData Deserialize(const void* bytes, int32_t size);
};

struct FileCopyJob {
    using Input = FileCopyJobData;
    using Result = bool;
    static Result Execute(int32_t id, Input input);
    static int32_t GetInputSize(const Input& input);
    static bool WriteInput(MemoryStream& stream, const Input& input);
    static Result ReadResult(const void* bytes, int32_t length);
};

// --- render-to-texture snapshots ---------------------------------------------

struct BackgroundPngWriterJobData {
    Path target;
    ImageBufferPtr picture;  // premultiplied RGBA
    bool flipRows = false;
};

struct BackgroundPngWriterJob {
    using Input = BackgroundPngWriterJobData;
    using Result = bool;
    // Flips when asked, removes the premultiplication and writes the PNG.
    static Result Execute(int32_t id, Input input);
    // The record only has meaning inside one process; its byte form is fixed.
    static int32_t GetInputSize(const Input& input);
    static bool WriteInput(MemoryStream& stream, const Input& input);
    static Result ReadResult(const void* bytes, int32_t length);
};

}  // namespace zavra::render
