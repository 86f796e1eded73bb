/*
 * Runs the image work that is kept off the caller's thread: loading small levels of a picture,
 * cutting large ones into tile files, copying a file, and saving a snapshot as PNG. Each job has
 * an Execute that does the work, plus functions that size, write and read its record as bytes; the
 * size functions and the write functions must agree byte for byte. The level loader and the tile
 * writer both decode the source through a MipmapChain and name their files with
 * GetMipmapCachePath. Failures come back as a failed result, false or -1 rather than as exceptions
 * to handle.
 */
#include "render/image/MipmapJobs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "render/image/ImageLoaderJob.h"
#include "render/image/ImageManager.h"
#include "render/image/ImageWriter.h"
#include "render/image/MipmapCache.h"
#include "render/image/MipmapChain.h"
#include "render/image/PNGWriter.h"

namespace zavra::render {
namespace {

// Four int32 stand before the path text: first level, level count, kind and path root, at offsets
// 0, 4, 8 and 12.
constexpr int32_t kLoaderFixedBytes = 16;
constexpr int32_t kCopyChunk = 4096;

// Copies the bytes instead of casting the pointer, because a record may start at an address that
// is not aligned for int32.
int32_t GetInt32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutInt32(uint8_t* p, int32_t v) {
    std::memcpy(p, &v, 4);
}

// Doubles from 1 until n is reached: 300 gives 512, 256 stays 256, and zero or a negative n gives
// 0.
int32_t NextPowerOfTwo(int32_t n) {
    int32_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return n <= 0 ? 0 : p;
}

// A root outside the known range falls back to root 1 instead of being cast to an invalid
// PathRoot. The text ends at its first zero byte or at the limit, so text without a terminator is
// not read past the record.
Path PathFromRecord(int32_t root, const char* text, size_t limit) {
    return Path(static_cast<PathRoot>(root >= 0 && root < kPathRootCount ? root : 1),
                std::string(text, strnlen(text, limit)));
}

}  // namespace

// --- Path record -------------------------------------------------------------

void SerializePath(Stream& stream, const Path& path) {
    stream.WriteInt32(static_cast<int32_t>(path.GetRoot()));
    stream.WriteString(path.GetCString());
}

// Reads what SerializePath writes, in the same order. The path is assigned only after the whole
// record has been read, so on false the caller's path is unchanged.
bool DeserializePath(Stream& stream, Path& path) {
    int32_t root = 0;
    int32_t length = 0;
    if (stream.ReadInt32(root) != 4 || !stream.ReadArrayLength(length, 1)) {
        return false;
    }
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0 && stream.Read(text.data(), length) != length) {
        return false;
    }
    path = Path(static_cast<PathRoot>(root >= 0 && root < kPathRootCount ? root : 1), text);
    return true;
}

// The 8 bytes are the root and the length, so a path of 10 bytes takes 18. The string has no zero
// byte here, unlike in the loader's record.
int32_t SerializedPathSize(const Path& path) {
    return 8 + static_cast<int32_t>(path.GetString().size());
}

// --- MipmapLoaderJobData -----------------------------------------------------

MipmapLoaderJobData MipmapLoaderJobData::Build(const Path& source, int32_t firstLevel, int32_t levelCount,
                                               int32_t kind) {
    MipmapLoaderJobData data;
    const std::string& text = source.GetString();
    // Filling with zeros also supplies the terminator that FromBytes insists on: a path of 5 bytes
    // makes a record of 16 + 5 + 1 = 22 bytes, of which the last stays zero.
    data.bytes.assign(kLoaderFixedBytes + text.size() + 1, 0);
    PutInt32(data.bytes.data(), firstLevel);
    PutInt32(data.bytes.data() + 4, levelCount);
    PutInt32(data.bytes.data() + 8, kind);
    PutInt32(data.bytes.data() + 12, static_cast<int32_t>(source.GetRoot()));
    std::memcpy(data.bytes.data() + kLoaderFixedBytes, text.data(), text.size());
    return data;
}

bool MipmapLoaderJobData::FromBytes(const void* data, int32_t size, MipmapLoaderJobData& out) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The shortest record is 17 bytes, the fixed part and the terminator of an empty path. The
    // size is tested before the last byte is looked at, and out is left alone on false.
    if (p == nullptr || size < kLoaderFixedBytes + 1 || p[size - 1] != 0) {
        return false;
    }
    out.bytes.assign(p, p + size);
    return true;
}

// This getter and the next two give 0 for a record too short to hold the fixed part.
// LoadMipmapCached then sees a level count of 0 and fails cleanly.
int32_t MipmapLoaderJobData::GetFirstLevel() const {
    return bytes.size() >= kLoaderFixedBytes ? GetInt32(bytes.data()) : 0;
}

int32_t MipmapLoaderJobData::GetLevelCount() const {
    return bytes.size() >= kLoaderFixedBytes ? GetInt32(bytes.data() + 4) : 0;
}

int32_t MipmapLoaderJobData::GetKind() const {
    return bytes.size() >= kLoaderFixedBytes ? GetInt32(bytes.data() + 8) : 0;
}

Path MipmapLoaderJobData::GetPath() const {
    if (bytes.size() <= kLoaderFixedBytes) {
        return Path();
    }
    return PathFromRecord(GetInt32(bytes.data() + 12), reinterpret_cast<const char*>(bytes.data() + kLoaderFixedBytes),
                          bytes.size() - kLoaderFixedBytes);
}

// --- MipmapLoaderJobResult ---------------------------------------------------

MipmapLoaderJobResult MipmapLoaderJobResult::Failed() {
    // The flag sits at byte 32, right behind the eight int32 offsets. The level count stays 0, so
    // a failed result has no level to hand out.
    MipmapLoaderJobResult result;
    result.bytes_.assign(kHeaderBytes, 0);
    PutInt32(result.bytes_.data() + 32, 1);
    return result;
}

// Works in two passes: the first computes sizes and offsets and can still fail, the second writes
// the headers into the allocated block. Only the source's size, format and kind are used, not its
// pixels.
MipmapLoaderJobResult::MipmapLoaderJobResult(const ImageBuffer& source, int32_t levelCount) {
    if (levelCount < 1 || levelCount > kMaxStaticLevels) {
        *this = Failed();
        return;
    }
    int32_t offsets[kMaxStaticLevels] = {};
    int32_t widths[kMaxStaticLevels] = {};
    int32_t heights[kMaxStaticLevels] = {};
    int64_t total = 0;
    int32_t w = source.width, h = source.height;
    for (int32_t i = 0; i < levelCount; ++i) {
        widths[i] = w;
        heights[i] = h;
        offsets[i] = static_cast<int32_t>(total);
        const int32_t size = image::GetBufferSize(w, h, true);
        // The sum is 64-bit so that it cannot wrap before the test. Keeping it within INT32_MAX
        // less the header means that offsets and the size of the whole block fit an int32.
        if (size < 0 || total + size > INT32_MAX - kHeaderBytes) {
            Log(kLogError, kLogTagCore,
                StringFormat("MipmapLoaderJobResult: couldn't allocate image data (%d bytes)", total + size));
            *this = Failed();
            return;
        }
        total += size;
        // Halving rounds up, so a side of 5 goes to 3, 2, 1 and then stays 1; a side never reaches
        // 0 unless it started there.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    try {
        bytes_.assign(static_cast<size_t>(kHeaderBytes + total), 0);
    } catch (const std::bad_alloc&) {
        Log(kLogError, kLogTagCore,
            StringFormat("MipmapLoaderJobResult: couldn't allocate image data (%d bytes)", total));
        *this = Failed();
        return;
    }
    // GetLevel checks its index against this count and reads the offset table, so the count and
    // the level's offset must both be stored before the loop asks for the level.
    levelCount_ = levelCount;
    for (int32_t i = 0; i < levelCount; ++i) {
        PutInt32(bytes_.data() + 4 * i, offsets[i]);
        ImageBuffer* level = GetLevel(i);
        level->width = widths[i];
        level->height = heights[i];
        level->format = source.format;
        level->kind = source.kind;
        // Rows are spaced by the rounded width, not the visible one: a level 300 wide is allocated
        // 512 wide and has a stride of 2048 bytes.
        level->allocatedWidth = NextPowerOfTwo(widths[i]);
        level->allocatedHeight = NextPowerOfTwo(heights[i]);
        level->stride = 4 * level->allocatedWidth;
    }
}

MipmapLoaderJobResult MipmapLoaderJobResult::FromBytes(const void* data, int32_t size) {
    if (data == nullptr || size < kHeaderBytes) {
        return Failed();
    }
    MipmapLoaderJobResult result;
    const auto* p = static_cast<const uint8_t*>(data);
    result.bytes_.assign(p, p + size);
    // A failed block is returned as it came, with a level count of 0, and its offsets are not
    // examined.
    if (result.IsFailed()) {
        return result;
    }
    // Count the levels the block holds, checking that each lies inside it.
    int32_t count = 0;
    for (int32_t i = 0; i < kMaxStaticLevels; ++i) {
        const int32_t offset = GetInt32(p + 4 * i);
        // The offset comes from the bytes and may be as large as INT32_MAX, so the end of the
        // header is computed in 64 bits. The header must lie inside the block before it is copied
        // out below.
        if (offset < 0 || int64_t{kHeaderBytes} + offset + ImageBuffer::kHeaderSize > size || offset % 4 != 0) {
            break;
        }
        ImageBuffer header;
        std::memcpy(&header, p + kHeaderBytes + offset, sizeof header);
        const int32_t bytes = image::GetBufferSize(header.allocatedWidth, header.allocatedHeight, false);
        // GetLevel hands out these headers unchecked, so the visible size must lie within the
        // allocated one, the stride must be exactly 4 bytes per allocated pixel, and the last row
        // must end inside the block. Stride times height is again taken in 64 bits.
        if (header.stride != 4 * int64_t{header.allocatedWidth} || header.width > header.allocatedWidth ||
            header.height > header.allocatedHeight || header.width < 0 || header.height < 0 || bytes < 0 ||
            int64_t{kHeaderBytes} + offset + ImageBuffer::kHeaderSize +
                    int64_t{header.stride} * header.allocatedHeight > size) {
            break;
        }
        ++count;
    }
    if (count == 0) {
        return Failed();
    }
    result.levelCount_ = count;
    return result;
}

// A default-constructed result has no bytes and so counts as failed. The size test comes first
// because the flag may be read only when the header is there.
bool MipmapLoaderJobResult::IsFailed() const {
    return bytes_.size() < static_cast<size_t>(kHeaderBytes) || GetInt32(bytes_.data() + 32) != 0;
}

// The pointer leads into this result's own block and is good only while that block lives. Offsets
// are relative to the block, so a copied result finds its levels in its own bytes.
ImageBuffer* MipmapLoaderJobResult::GetLevel(int32_t index) {
    if (IsFailed() || index < 0 || index >= levelCount_) {
        return nullptr;
    }
    return reinterpret_cast<ImageBuffer*>(bytes_.data() + kHeaderBytes + GetInt32(bytes_.data() + 4 * index));
}

// --- MipmapLoaderJob ---------------------------------------------------------

namespace {

// Derives the first static level from the source by repeated halving.
ImageBufferPtr DeriveLevel(const Path& source, int32_t halvings) {
    // Level 0 is the full size, so n halvings need n + 1 levels: for 3 halvings the chain is asked
    // for levels 0 to 3 and the last one is taken.
    MipmapChain chain({.maxLevels = halvings + 1, .smallestSide = 0});
    if (!ImageManager::LoadMipmapChain(source, chain)) {
        return nullptr;
    }
    return std::move(chain.TakeLevels().back());
}

}  // namespace

MipmapLoaderJobResult LoadMipmapCached(int32_t, const MipmapLoaderJobData& input) {
    const Path source = input.GetPath();
    const int32_t firstLevel = input.GetFirstLevel();
    const int32_t levelCount = input.GetLevelCount();
    const int32_t kind = input.GetKind();
    // The upper bound is the size of the offset table in the result. Testing here, before the
    // source or the cache is touched, keeps a bad record from costing a decode.
    if (levelCount < 1 || levelCount > kMaxStaticLevels || firstLevel < 0) {
        return MipmapLoaderJobResult::Failed();
    }
    const Path cache = GetMipmapCachePath(source, firstLevel, 0, kind);
    FileSystem& fs = GetFileSystem();

    ImageBufferPtr picture;
    // The source is examined once: its description checks the stamp and, when
    // the level is derived again, becomes the new stamp.
    const std::string description = mipmap_cache::DescribeSource(source);
    const bool current = mipmap_cache::IsCurrent(source, description);
    // Both tests are needed: the stamp speaks for the source, while the file for this particular
    // level and kind may not have been made yet.
    if (current && fs.Exists(cache)) {
        picture = ImageManager::LoadImage(cache, false);
        if (!picture) {
            // The cache is derived data: a damaged file is made again.
            Log(kLogWarn, kLogTagCore,
                StringFormat("LoadMipmapCached: damaged cache file %s, deriving it again", cache.GetString()));
        }
    }
    if (!picture) {
        picture = DeriveLevel(source, firstLevel);
        if (!picture) {
            return MipmapLoaderJobResult::Failed();
        }
        // A current stamp is left alone when just this level's file was missing or damaged.
        // Failing to stamp or to write the file is only logged, because the picture in memory
        // still serves this call.
        if (!current && !mipmap_cache::Renew(source, description)) {
            Log(kLogWarn, kLogTagCore,
                StringFormat("LoadMipmapCached: cannot stamp the cache of %s", source.GetString()));
        }
        // The file is written before alpha is premultiplied, so a picture read from the cache and
        // one just derived go through the same steps below.
        if (!image::WriteImage(*picture, 0, 0, picture->width, picture->height, cache, kind)) {
            Log(kLogWarn, kLogTagCore, StringFormat("LoadMipmapCached: cannot write %s", cache.GetString()));
        }
    }
    MipmapLoaderJobResult result(*picture, levelCount);
    // Past this test levels 0 to levelCount - 1 exist, which is what allows GetLevel to be
    // dereferenced without a null check below.
    if (result.IsFailed()) {
        return result;
    }
    image::PremultiplyAlpha(*picture, *result.GetLevel(0));
    // Each level is made from the one before it, so the order matters. The edges are extended
    // first because sizes round up: a level 5 wide gives one 3 wide, whose last pixel covers a
    // sixth column outside the picture.
    for (int32_t i = 1; i < levelCount; ++i) {
        image::ExtendEdges(*result.GetLevel(i - 1), 1);
        image::MipMapSimple(*result.GetLevel(i - 1), *result.GetLevel(i));
    }
    return result;
}

MipmapLoaderJob::Result MipmapLoaderJob::Execute(int32_t id, Input input) {
    return LoadMipmapCached(id, input);
}

int32_t MipmapLoaderJob::GetInputSize(const Input& input) {
    return static_cast<int32_t>(input.bytes.size());
}

// The record is already flat, so its bytes go out unchanged; a short write gives false.
bool MipmapLoaderJob::WriteInput(MemoryStream& stream, const Input& input) {
    return stream.Write(input.bytes.data(), static_cast<int32_t>(input.bytes.size())) ==
           static_cast<int32_t>(input.bytes.size());
}

MipmapLoaderJob::Result MipmapLoaderJob::ReadResult(const void* bytes, int32_t length) {
    return MipmapLoaderJobResult::FromBytes(bytes, length);
}

// --- MipmapWriterJob ---------------------------------------------------------

int32_t MipmapWriterJobData::GetSize() const {
    // Must match Write: a path of 10 bytes and 3 levels take 18 + 4 + 72 + 4 = 98 bytes.
    return SerializedPathSize(path) + 4 + 24 * static_cast<int32_t>(levels.size()) + 4;
}

bool MipmapWriterJobData::Write(Stream& stream) const {
    SerializePath(stream, path);
    stream.WriteInt32(static_cast<int32_t>(levels.size()));
    for (const TileGrid& g : levels) {
        // Create reads the six fields back in this same order, so a change here needs the same
        // change there.
        for (int32_t v : {g.width, g.height, g.tileSize, g.border, g.columns, g.rows}) {
            stream.WriteInt32(v);
        }
    }
    return stream.WriteInt32(kind) == 4;
}

// The jobs pointer stays null in data made from bytes, so Execute then asks the process-wide job
// system.
MipmapWriterJobData MipmapWriterJobData::Create(const void* bytes, int32_t size) {
    MipmapWriterJobData data;
    MemoryStream stream(bytes, size);
    int32_t count = 0;
    if (DeserializePath(stream, data.path) && stream.ReadArrayLength(count, 24)) {
        for (int32_t i = 0; i < count; ++i) {
            TileGrid g;
            for (int32_t* field : {&g.width, &g.height, &g.tileSize, &g.border, &g.columns, &g.rows}) {
                stream.ReadInt32(*field);
            }
            data.levels.push_back(g);
        }
        stream.ReadInt32(data.kind);
    }
    // A record that is too short or too long is only logged; the caller still gets whatever fields
    // were read.
    if (stream.Tell() != size) {
        Log(kLogError, kLogTagCore,
            StringFormat("MipmapWriterJobData::Create: couldn't deserialize, only read %d bytes from total %d bytes",
                         stream.Tell(), size));
    }
    return data;
}

namespace {

// A level 0 that fits in one tile needs no file of its own: the source picture stands in for it.
Path TileFile(const Path& source, int32_t level, int32_t tile, int32_t kind, bool levelZeroIsSource) {
    return level == 0 && levelZeroIsSource ? source : GetMipmapCachePath(source, level, tile, kind);
}

// Stops at the first missing tile. An empty list of levels gives true, which Execute relies on.
bool AllTilesExist(const MipmapWriterJobData& input) {
    FileSystem& fs = GetFileSystem();
    const bool levelZeroIsSource = !input.levels.empty() && input.levels[0].GetTileCount() == 1;
    for (size_t level = 0; level < input.levels.size(); ++level) {
        for (int32_t tile = 0; tile < input.levels[level].GetTileCount(); ++tile) {
            if (!fs.Exists(TileFile(input.path, static_cast<int32_t>(level), tile, input.kind, levelZeroIsSource))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool MipmapWriterJob::WriteLevelTiles(const ImageBuffer& picture, const Path& source, int32_t level,
                                      const TileGrid& grid, int32_t kind, bool levelZeroIsSource) {
    FileSystem& fs = GetFileSystem();
    bool allWritten = true;
    for (int32_t tile = 0; tile < grid.GetTileCount(); ++tile) {
        const Path file = TileFile(source, level, tile, kind, levelZeroIsSource);
        // Tiles already on disk are kept, so a run after a cancelled or partly failed one writes
        // only what is lacking.
        if (fs.Exists(file)) {
            continue;
        }
        const Viewport rect = grid.GetTileRect(tile);
        // A failed tile is remembered but does not stop the loop, so the remaining tiles still get
        // their chance.
        if (!image::WriteImage(picture, rect.x, rect.y, rect.width, rect.height, file, kind)) {
            allWritten = false;
        }
    }
    return allWritten;
}

MipmapWriterJob::Result MipmapWriterJob::Execute(int32_t id, Input input) {
    // Spares the decode when nothing is to be written. It also returns for an empty list of
    // levels, so levels[0] exists further down.
    if (AllTilesExist(input)) {
        return 0;
    }
    IJobSystem& jobs = input.jobs != nullptr ? *input.jobs : GetJobSystem();
    // Every level is made while the source decodes (see MipmapChain), then
    // the levels' tiles are written.
    const int32_t levelCount = static_cast<int32_t>(input.levels.size());
    MipmapChain chain({.maxLevels = levelCount, .smallestSide = 0});
    if (!ImageManager::LoadMipmapChain(input.path, chain)) {
        Log(kLogError, kLogTagCore, StringFormat("MipmapWriterJob::Execute: couldn't load '%s'", input.path.GetString()));
        return -1;
    }
    const bool levelZeroIsSource = input.levels[0].GetTileCount() == 1;
    bool allWritten = true;
    for (int32_t level = levelZeroIsSource ? 1 : 0; level < levelCount; ++level) {
        // Asked once per level, so a cancelled job finishes the level it is writing and then
        // stops. That counts as success, and the tiles written so far stay.
        if (jobs.IsDone(id)) {
            return 0;
        }
        // The call stands to the left of && so that it runs even after an earlier level failed.
        // Passing false is right in both cases: a level 0 that is the source has been skipped by
        // the loop, and otherwise level 0 has tile files.
        allWritten = WriteLevelTiles(*chain.GetLevel(level), input.path, level, input.levels[level], input.kind, false) &&
                     allWritten;
    }
    if (!allWritten) {
        Log(kLogError, kLogTagCore,
            StringFormat("MipmapWriterJob::Execute: some tiles of '%s' could not be written", input.path.GetString()));
        return -1;
    }
    return 0;
}

int32_t MipmapWriterJob::GetInputSize(const Input& input) {
    return input.GetSize();
}

bool MipmapWriterJob::WriteInput(MemoryStream& stream, const Input& input) {
    return input.Write(stream);
}

MipmapWriterJob::Result MipmapWriterJob::ReadResult(const void* bytes, int32_t length) {
    // The result is exactly one int32; bytes that are missing or of another length count as
    // failure.
    if (bytes == nullptr || length != 4) {
        return -1;
    }
    return GetInt32(static_cast<const uint8_t*>(bytes));
}

// --- FileCopyJob -------------------------------------------------------------

bool FileCopyJobData::Init(FileCopyJobData& data, const Path& source) {
    data.path = source;
    data.content = nullptr;
    std::unique_ptr<File> file = GetFileSystem().Open(source, kFileRead);
    // The size is kept in an int32, so the limit is the smaller of INT32_MAX and the limit for
    // picture files. On false the path has been set already, but the size has not.
    if (!file || file->Size() > std::min<int64_t>(INT32_MAX, MaxFileBytes(FileRole::Picture))) {
        Log(kLogError, kLogTagCore,
            StringFormat("FileCopyJobData::FileCopyJobData: can't open the file: %s", source.GetString()));
        return false;
    }
    data.size = static_cast<int32_t>(file->Size());
    return true;
}

// Opens the file anew and trusts the size that Init measured. A file that has shrunk since gives
// false, with part of the record already in the stream; of one that has grown only the first size
// bytes are sent.
bool FileCopyJobData::GetData(Stream& stream) const {
    std::unique_ptr<File> file = GetFileSystem().Open(path, kFileRead);
    if (!file) {
        Log(kLogError, kLogTagCore, StringFormat("FileCopyJobData::GetData: can't open the file: %s", path.GetString()));
        return false;
    }
    SerializePath(stream, path);
    stream.WriteInt32(size);
    uint8_t chunk[kCopyChunk];
    for (int32_t remaining = size; remaining > 0;) {
        // A file of 10000 bytes goes out as 4096, 4096 and 1808, so the stack buffer is enough for
        // a file of whatever size. An empty file skips the loop.
        const int32_t want = std::min(kCopyChunk, remaining);
        const int32_t got = file->Read(chunk, want);
        if (got != want) {
            Log(kLogError, kLogTagCore, StringFormat("FileCopyJobData::GetData: can't read file: %s", path.GetString()));
            return false;
        }
        stream.Write(chunk, got);
        remaining -= got;
    }
    return true;
}

// Uses the measured size without opening the file: a path of 10 bytes and 10000 bytes of content
// make 18 + 4 + 10000 = 10022.
int32_t FileCopyJobData::GetSize() const {
    return SerializedPathSize(path) + 4 + size;
}

FileCopyJobData FileCopyJobData::Deserialize(const void* bytes, int32_t size) {
    FileCopyJobData data;
    MemoryStream stream(bytes, size);
    // The stated size must be covered by the bytes that follow it, or Execute would read past the
    // record. After a failure the content stays null, which tells it from a valid empty file,
    // whose size is also 0.
    if (!DeserializePath(stream, data.path) || stream.ReadInt32(data.size) != 4 || data.size < 0 ||
        data.size > stream.Remaining()) {
        data.size = 0;
        return data;
    }
    data.content = static_cast<const uint8_t*>(bytes) + stream.Tell();
    return data;
}

// Needs an input made by Deserialize: Init measures the file but leaves the content null.
FileCopyJob::Result FileCopyJob::Execute(int32_t, Input input) {
    return GetFileSystem().WriteFile(input.path, input.content, input.size) != -1;
}

int32_t FileCopyJob::GetInputSize(const Input& input) {
    return input.GetSize();
}

bool FileCopyJob::WriteInput(MemoryStream& stream, const Input& input) {
    return input.GetData(stream);
}

// The byte form of a bool is its first byte, non-zero for true; missing or empty bytes read as
// false.
FileCopyJob::Result FileCopyJob::ReadResult(const void* bytes, int32_t length) {
    return bytes != nullptr && length >= 1 && static_cast<const uint8_t*>(bytes)[0] != 0;
}

// --- BackgroundPngWriterJob --------------------------------------------------

BackgroundPngWriterJob::Result BackgroundPngWriterJob::Execute(int32_t, Input input) {
    // Takes the picture over from the input, so it can be changed in place below and is freed when
    // the job returns. A null picture ends as a logged failure.
    ImageBufferPtr picture = std::move(input.picture);
    bool written = false;
    if (picture) {
        if (input.flipRows) {
            image::FlipVertically(*picture);
        }
        // Changes the pixels for good, which is harmless only because no one else uses this
        // picture afterwards.
        image::UnpremultiplyAlpha(*picture);
        written = PNG::WriteImage(input.target, picture->width, picture->height, picture->stride, picture->Pixels(), 4,
                                  false);
    }
    if (!written) {
        Log(kLogError, kLogTagCore,
            StringFormat("BackgroundPngWriterJob::Execute: Error saving rtt bitmap to %s", input.target.GetString()));
    }
    return written;
}

// The single byte is the flip flag. Without a picture the record ends there, just as WriteInput
// stops after the flag.
int32_t BackgroundPngWriterJob::GetInputSize(const Input& input) {
    return SerializedPathSize(input.target) + 1 + (input.picture ? image::GetByteSize(*input.picture) : 0);
}

bool BackgroundPngWriterJob::WriteInput(MemoryStream& stream, const Input& input) {
    SerializePath(stream, input.target);
    stream.WriteBool(input.flipRows);
    if (input.picture) {
        const int32_t bytes = image::GetByteSize(*input.picture);
        // Header and pixels are sent as one block starting at the ImageBuffer itself, so the count
        // must be the same GetByteSize that GetInputSize reports.
        return stream.Write(input.picture.get(), bytes) == bytes;
    }
    return true;
}

BackgroundPngWriterJob::Result BackgroundPngWriterJob::ReadResult(const void* bytes, int32_t length) {
    return bytes != nullptr && length >= 1 && static_cast<const uint8_t*>(bytes)[0] != 0;
}

}  // namespace zavra::render
