/*
 * Turns a picture file into a pyramid of tiled levels and, as background jobs finish, makes those
 * levels drawable. The picture's size decides the levels and tiles, an image is registered for
 * each tile, and one job loads the small "static" levels whole. When that job ends, the mesh is
 * built, the model becomes ready, and a second job deals with the larger levels, which become
 * ready together when it succeeds. levels_, tiles_ and images_ must stay in step: a level's
 * firstTile and tileCount index both tiles_ and images_. A model tracks one job at a time in
 * jobId_ and pending_, and the job callbacks hold a bare pointer to the model.
 */
#include "render/image/ImageModel.h"

#include <algorithm>
#include <cstring>

#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "render/caches/VertexBufferCache.h"
#include "render/image/Image.h"
#include "render/image/ImageLoaderJob.h"
#include "render/image/ImageManager.h"
#include "render/image/MipmapCache.h"
#include "render/image/MipmapJobs.h"

namespace zavra::render {

// Shared by all models. Each count goes up when its job is submitted and down once, either in the
// job's completion method or in Reset when the job is cancelled. They are plain integers, so these
// methods must all run on one thread.
int32_t ImageModel::mipmapLoadsInFlight_ = 0;
int32_t ImageModel::mipmapWritesInFlight_ = 0;

namespace {

// Static loads and file copies go to the same queue; tile writes have another.
constexpr int32_t kStaticMipmapQueue = 1;
constexpr int32_t kMipmapWriteQueue = 2;
constexpr int32_t kFileCopyQueue = 1;
// Levels are halved while their longer side exceeds this.
constexpr int32_t kSmallestLevelSide = 63;
// Only levels from 2 on are tested against this; BuildLevels makes the last level static whatever
// its number.
constexpr int32_t kLargestStaticSide = 256;
constexpr int32_t kPlaceholderSize = 64;

// Gives 1 for n of 1 or less, 512 for 300 and 512 for 512. n must not exceed 2^30, the largest
// power of two an int32_t holds.
int32_t PowerOfTwoAtLeast(int32_t n) {
    int32_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

// The inner part of the tile in the coordinates of its power-of-two texture,
// half a texel inside its edges.
BoundingBox<float> TileTexCoords(const TileGrid& grid, int32_t tile) {
    const Viewport inner = grid.GetInnerOffsets(tile);
    const Viewport full = grid.GetTileRect(tile);
    const float pw = static_cast<float>(PowerOfTwoAtLeast(full.width));
    const float ph = static_cast<float>(PowerOfTwoAtLeast(full.height));
    // An inner part that starts at texel 1 and is 510 wide, in a texture 512 wide, gives 1.5/512
    // to 510.5/512. Both ends are texel centres, so linear filtering there does not blend in the
    // texel outside.
    return BoundingBox<float>({(static_cast<float>(inner.x) + 0.5f) / pw, (static_cast<float>(inner.y) + 0.5f) / ph},
                              {(static_cast<float>(inner.x + inner.width) - 0.5f) / pw,
                               (static_cast<float>(inner.y + inner.height) - 0.5f) / ph});
}

// memcpy because `at` is a byte offset into a byte vector; the caller must have sized the vector
// to hold the whole value.
void PutFloat(std::vector<uint8_t>& bytes, size_t at, float v) {
    std::memcpy(&bytes[at], &v, 4);
}

void PutIndex(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
    std::memcpy(&bytes[at], &v, 2);
}

}  // namespace

ImageModel::ImageModel(ImageManager& manager) : manager_(manager) {
    levels_.reserve(8);
    tiles_.reserve(32);
    images_.reserve(32);
}

// Reset cancels a job still under way, whose callback captures `this`, and takes the mesh out of
// the shared cache.
ImageModel::~ImageModel() {
    Reset();
}

void ImageModel::InitFromFile(const Path& path) {
    Reset();
    path_ = path;
    // A picture whose info can't be read keeps the size 1x1, so the size is never zero.
    width_ = height_ = 1;
    kind_ = 0;
    ImageInfo info;
    if (!ImageManager::GetImageInfo(path, info) || info.width <= 0 || info.height <= 0) {
        Log(kLogWarn, kLogTagCore, "ImageModel::InitFromFile: failed to get image info");
        state_ = kFailed;
        return;
    }
    width_ = info.width;
    height_ = info.height;
    // Any kind other than JPEG is handled as PNG from here on, in the tile paths and in both
    // mipmap jobs.
    kind_ = info.kind == kImageKindJPEG ? kImageKindJPEG : kImageKindPNG;
    if (!BuildLevels()) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("ImageModel::InitFromFile: %s is too large to tile (%dx%d)", path.GetString(), width_,
                         height_));
        // BuildLevels may stop halfway, with some levels and tiles already added. Emptying both
        // makes the level queries take their early return.
        levels_.clear();
        tiles_.clear();
        state_ = kFailed;
        return;
    }
    CreateTileImages();
    state_ = kLoading;
    LoadStaticMipmapsAsync();
}

// Halves the picture, rounding up, until the next level's longer side would be 63 or less.
// 1000x600 gives 1000x600, 500x300, 250x150 and 125x75; the next, 63x38, is not added. If one tile
// holds 250x150, firstStaticLevel_ is 2. Returns false, with the arrays partly filled, when a
// level has no tiles or the total would pass kMaxTiles.
bool ImageModel::BuildLevels() {
    levels_.clear();
    tiles_.clear();
    int32_t w = width_, h = height_;
    for (int32_t level = 0;; ++level) {
        MipmapLevel entry;
        entry.grid.Init(w, h, manager_.GetTileSize(), kTileBorder);
        entry.isStatic = level > 1 && std::max(w, h) <= kLargestStaticSide && entry.grid.GetTileCount() == 1;
        entry.firstTile = static_cast<int32_t>(tiles_.size());
        entry.tileCount = entry.grid.GetTileCount();
        if (entry.tileCount <= 0 || tiles_.size() + entry.tileCount > static_cast<size_t>(kMaxTiles)) {
            return false;
        }
        const float sx = 1.0f / static_cast<float>(w);
        const float sy = 1.0f / static_cast<float>(h);
        for (int32_t t = 0; t < entry.tileCount; ++t) {
            // Regions are fractions of the level's own size, so one box in 0 to 1 can be tested
            // against any level. In a level 1000 wide, an inner part from 510 to 1000 covers 0.51
            // to 1.
            const Viewport inner = entry.grid.GetInnerRect(t);
            MipmapTile tile;
            tile.region = BoundingBox<float>(
                {static_cast<float>(inner.x) * sx, static_cast<float>(inner.y) * sy},
                {static_cast<float>(inner.x + inner.width) * sx, static_cast<float>(inner.y + inner.height) * sy});
            tile.texCoords = TileTexCoords(entry.grid, t);
            tiles_.push_back(tile);
        }
        levels_.push_back(entry);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        if (std::max(w, h) <= kSmallestLevelSide) {
            break;
        }
    }
    // A small picture may have no level that passes the test above: 200x200 has only levels 0 and
    // 1. Marking the last one gives the static load something to load and makes the search below
    // end.
    levels_.back().isStatic = true;
    firstStaticLevel_ = 0;
    while (!levels_[static_cast<size_t>(firstStaticLevel_)].isStatic) {
        ++firstStaticLevel_;
    }
    return true;
}

// Pushes the images in the order BuildLevels pushed the tiles, so one index serves both arrays; it
// must run after BuildLevels. The pointers belong to the manager and die with its Clear, which is
// why its generation is noted here.
void ImageModel::CreateTileImages() {
    images_.clear();
    imagesGeneration_ = manager_.GetGeneration();
    for (size_t level = 0; level < levels_.size(); ++level) {
        const MipmapLevel& entry = levels_[level];
        for (int32_t t = 0; t < entry.tileCount; ++t) {
            // A picture that fits in one tile is its own level 0 tile, so the source file is used
            // and not a cache path.
            const bool source = level == 0 && entry.tileCount == 1;
            const Path file = source ? path_ : GetMipmapCachePath(path_, static_cast<int32_t>(level), t, kind_);
            images_.push_back(manager_.GetOrCreateImage(file, !entry.isStatic));
        }
    }
}

// Does nothing on an empty model. path_, the size and kind_ are kept, because Reload rebuilds from
// them.
void ImageModel::Reset() {
    if (state_ == kEmpty) {
        return;
    }
    if (jobId_ != 0) {
        manager_.GetJobs().Cancel(jobId_);
        jobId_ = 0;
        // FinishLoading and WriteJobComplete lower these counts for jobs that complete; for a
        // cancelled job it is done here. A file copy is in neither count.
        if (pending_ == PendingJob::kTileWrite) {
            --mipmapWritesInFlight_;
        } else if (pending_ == PendingJob::kStaticLoad) {
            --mipmapLoadsInFlight_;
        }
    }
    pending_ = PendingJob::kNone;
    ReleaseVertexBuffer();
    levels_.clear();
    tiles_.clear();
    images_.clear();
    state_ = kEmpty;
}

// Rebuilds an emptied model from the path, size and kind it kept, without reading the file's info
// again. BuildLevels stands last in the test so that it touches the arrays only when the model is
// empty and has a path.
void ImageModel::Reload() {
    if (state_ != kEmpty || path_.IsEmpty() || !BuildLevels()) {
        return;
    }
    CreateTileImages();
    state_ = kLoading;
    LoadStaticMipmapsAsync();
}

// False once the manager has been cleared since the images were taken, even if the job still runs:
// the pointers in images_ are then no longer valid.
bool ImageModel::IsLoadingWithCurrentImages() const {
    return state_ == kLoading && jobId_ > 0 && imagesGeneration_ == manager_.GetGeneration();
}

// Makes a single 64x64 level that is ready at once, with no file and no job. "_gray" must be
// registered by then, as a null image makes IsLevelReady answer false.
void ImageModel::InitPlaceholder() {
    Reset();
    width_ = height_ = kPlaceholderSize;
    MipmapLevel level;
    level.grid.Init(kPlaceholderSize, kPlaceholderSize, manager_.GetTileSize(), kTileBorder);
    level.ready = true;
    level.isStatic = true;
    level.firstTile = 0;
    level.tileCount = 1;
    levels_.push_back(level);
    MipmapTile tile;
    tile.region = BoundingBox<float>({0.0f, 0.0f}, {1.0f, 1.0f});
    tile.texCoords = TileTexCoords(level.grid, 0);
    tiles_.push_back(tile);
    images_.push_back(manager_.FindImage("_gray"));
    firstStaticLevel_ = 0;
    BuildVertexBuffer();
    state_ = kReady;
}

// levels_ must not be empty: the upper bound would be -1, below the lower one, which std::clamp
// does not allow. Callers here test for that first.
int32_t ImageModel::ClampLevel(int32_t level) const {
    return std::clamp(level, 0, static_cast<int32_t>(levels_.size()) - 1);
}

// Only looks at the state of the tiles that meet the box, where RequestLevel asks for their
// textures. A ready level with no tile in the box counts as ready.
bool ImageModel::IsLevelReady(const BoundingBox<float>& box, int32_t level) {
    if (levels_.empty()) {
        return false;
    }
    const MipmapLevel& entry = levels_[static_cast<size_t>(ClampLevel(level))];
    if (!entry.ready) {
        return false;
    }
    for (int32_t t = entry.firstTile; t < entry.firstTile + entry.tileCount; ++t) {
        Image* image = images_[static_cast<size_t>(t)];
        if (tiles_[static_cast<size_t>(t)].region.Intersects(box) && (image == nullptr || !image->IsLoaded())) {
            return false;
        }
    }
    return true;
}

bool ImageModel::RequestLevel(const BoundingBox<float>& box, int32_t level) {
    if (levels_.empty()) {
        return false;
    }
    const MipmapLevel& entry = levels_[static_cast<size_t>(ClampLevel(level))];
    if (!entry.ready) {
        return false;
    }
    bool all = true;
    for (int32_t t = entry.firstTile; t < entry.firstTile + entry.tileCount; ++t) {
        if (!tiles_[static_cast<size_t>(t)].region.Intersects(box)) {
            continue;
        }
        Image* image = images_[static_cast<size_t>(t)];
        // `all` comes last on purpose: GetTexture is then called for each tile in the box, even
        // after an earlier one gave null. With `all` first, the tiles after that one would not be
        // asked for.
        all = image != nullptr && image->GetTexture() != nullptr && all;
    }
    return all;
}

Image* ImageModel::GetTileImage(int32_t tile) const {
    return tile >= 0 && static_cast<size_t>(tile) < images_.size() ? images_[static_cast<size_t>(tile)] : nullptr;
}

// How much texture coordinate one unit of picture coordinate spans in the tile under `point`. A
// tile covering 0.5 of the picture's width with 0.9 of its texture's width gives 1.8. A point at
// 1.0 is clamped to the last column or row, and a model without levels gives 1.
Vector2<float> ImageModel::GetTexCoordScale(int32_t level, const Vector2<float>& point) const {
    if (levels_.empty() || tiles_.empty()) {
        return {1.0f, 1.0f};
    }
    const MipmapLevel& entry = levels_[static_cast<size_t>(ClampLevel(level))];
    const int32_t w = entry.grid.width, h = entry.grid.height;
    // Clamp in floating point first: a far-off or non-finite point must not
    // overflow the integer conversion.
    const float fx = std::clamp(static_cast<float>(w) * point.x, 0.0f, static_cast<float>(w - 1));
    const float fy = std::clamp(static_cast<float>(h) * point.y, 0.0f, static_cast<float>(h - 1));
    // NaN passes through std::clamp unchanged and is the one value not equal to itself, so it is
    // caught here and column 0 is taken.
    const int32_t column = point.x == point.x ? static_cast<int32_t>(fx) : 0;
    const int32_t row = point.y == point.y ? static_cast<int32_t>(fy) : 0;
    const int32_t tile = std::min(entry.grid.GetTileAt(column, row) + entry.firstTile,
                                  static_cast<int32_t>(tiles_.size()) - 1);
    const MipmapTile& t = tiles_[static_cast<size_t>(tile)];
    const Vector2<float> texSize = t.texCoords.GetSize();
    const Vector2<float> regionSize = t.region.GetSize();
    return {texSize.x / regionSize.x, texSize.y / regionSize.y};
}

VertexBufferObject* ImageModel::GetVertexBuffer() const {
    VertexBufferCache* cache = manager_.GetVertexBufferCache();
    return cache != nullptr && vertexBufferKey_ != 0 ? cache->fixed.Find(vertexBufferKey_) : nullptr;
}

// Takes the entry out of the cache and then unloads it through the cache's loader. The key goes
// back to 0, which means "no buffer", so a second call does nothing.
void ImageModel::ReleaseVertexBuffer() {
    VertexBufferCache* cache = manager_.GetVertexBufferCache();
    if (cache != nullptr && vertexBufferKey_ != 0) {
        if (VertexBufferObject* buffer = cache->fixed.Remove(vertexBufferKey_)) {
            cache->fixed.GetLoader().Unload(buffer);
        }
    }
    vertexBufferKey_ = 0;
}

// Writes one quad per tile: 4 vertices of 16 bytes (position x, y, then texture u, v) and 6
// indices. Each tile's firstVertex and firstIndex are set even when there is no cache to hold the
// mesh.
void ImageModel::BuildVertexBuffer() {
    const size_t count = tiles_.size();
    VertexBufferData data;
    data.vertexKind = kVertexKindPT;
    // The renderer gathers the tiles into its textured stream from the kept
    // mesh. The stores are filled at once all the same, so that the size the
    // fixed cache counts when it makes the entry is what the entry holds.
    data.keepMesh = true;
    data.mesh = MeshData(16, static_cast<uint32_t>(4 * count), static_cast<uint32_t>(6 * count));
    for (size_t i = 0; i < count; ++i) {
        MipmapTile& tile = tiles_[i];
        tile.firstVertex = static_cast<int32_t>(4 * i);
        tile.firstIndex = static_cast<int32_t>(6 * i);
        const BoundingBox<float>& r = tile.region;
        const BoundingBox<float>& t = tile.texCoords;
        const float corners[4][4] = {{r.min.x, r.min.y, t.min.x, t.min.y},
                                     {r.min.x, r.max.y, t.min.x, t.max.y},
                                     {r.max.x, r.max.y, t.max.x, t.max.y},
                                     {r.max.x, r.min.y, t.max.x, t.min.y}};
        for (size_t v = 0; v < 4; ++v) {
            for (size_t c = 0; c < 4; ++c) {
                // For tile 2, corner 1, component 3 the offset is (8 + 1) * 16 + 12 = 156.
                PutFloat(data.mesh.vertexBytes, (4 * i + v) * 16 + 4 * c, corners[v][c]);
            }
        }
        // Indices are 16 bits wide, so at most 16384 tiles can be addressed (4 * 16384 = 65536
        // vertices). The limit in BuildLevels must not be raised above that.
        const uint16_t first = static_cast<uint16_t>(4 * i);
        // Two triangles that share the edge between corners 1 and 3. Tile 1 gets 4, 5, 7 and 7, 5,
        // 6.
        const uint16_t order[6] = {0, 1, 3, 3, 1, 2};
        for (size_t k = 0; k < 6; ++k) {
            PutIndex(data.mesh.indexBytes, (6 * i + k) * 2, static_cast<uint16_t>(first + order[k]));
        }
    }
    // The old and new meshes have the same key, so the old entry must leave the cache before Get
    // is asked for the new one.
    ReleaseVertexBuffer();
    VertexBufferCache* cache = manager_.GetVertexBufferCache();
    if (cache == nullptr) {
        return;
    }
    // The model's address is unique among living models and never 0. The entry has to be released
    // before the model goes, since a later model may get the same address.
    vertexBufferKey_ = reinterpret_cast<uint64_t>(this);
    cache->fixed.Get(vertexBufferKey_, data);
}

// Asks for all levels from firstStaticLevel_ to the last, so the levels must be built first. The
// result numbers them from 0.
void ImageModel::LoadStaticMipmapsAsync() {
    MipmapLoaderJobData input = MipmapLoaderJobData::Build(
        path_, firstStaticLevel_, static_cast<int32_t>(levels_.size()) - firstStaticLevel_, kind_);
    jobId_ = manager_.GetJobs().Submit(
        kStaticMipmapQueue,
        MakeJobHolder<MipmapLoaderJob>(std::move(input),
                                       [this](int32_t, MipmapLoaderJobResult result) { FinishLoading(std::move(result)); }),
        kJobKindMipmapLoad);
    pending_ = PendingJob::kStaticLoad;
    ++mipmapLoadsInFlight_;
}

// Clears the job fields first, because the write job started at the end sets them again. A result
// with fewer levels than asked for counts as a failure, and then no level becomes ready.
void ImageModel::FinishLoading(MipmapLoaderJobResult result) {
    jobId_ = 0;
    pending_ = PendingJob::kNone;
    --mipmapLoadsInFlight_;
    const int32_t staticCount = static_cast<int32_t>(levels_.size()) - firstStaticLevel_;
    if (result.IsFailed() || result.GetLevelCount() < staticCount) {
        Log(kLogError, kLogTagCore, StringFormat("ImageModel::FinishLoading: couldn't load %s", path_.GetString()));
        state_ = kFailed;
        return;
    }
    for (int32_t level = firstStaticLevel_; level < static_cast<int32_t>(levels_.size()); ++level) {
        const std::string name = ImageManager::RegistryName(path_) + "_" + std::to_string(level);
        MipmapLevel& entry = levels_[static_cast<size_t>(level)];
        // Replaces the image CreateTileImages put in this slot with one made from the decoded
        // level. With firstStaticLevel_ 2, level 3 takes result level 1 and is named after the
        // picture with "_3" added. If that name is already registered, the existing image is used
        // and the buffer is not.
        images_[static_cast<size_t>(entry.firstTile)] =
            manager_.GetOrCreateImage(name, *result.GetLevel(level - firstStaticLevel_));
        entry.ready = true;
    }
    BuildVertexBuffer();
    // Ready means that the static levels can be drawn. The larger ones still have `ready` false,
    // so callers must ask level by level.
    state_ = kReady;
    WriteDynamicMipmapsAsync();
}

// Hands over the grids of the levels below firstStaticLevel_, with level 0 first. The list is
// empty when level 0 is itself static, and the job is submitted all the same.
void ImageModel::WriteDynamicMipmapsAsync() {
    MipmapWriterJobData input;
    input.path = path_;
    input.kind = kind_;
    input.jobs = &manager_.GetJobs();
    for (int32_t level = 0; level < firstStaticLevel_; ++level) {
        input.levels.push_back(levels_[static_cast<size_t>(level)].grid);
    }
    jobId_ = manager_.GetJobs().Submit(
        kMipmapWriteQueue,
        MakeJobHolder<MipmapWriterJob>(std::move(input), [this](int32_t, int32_t result) { WriteJobComplete(result); }),
        kJobKindMipmapWrite);
    pending_ = PendingJob::kTileWrite;
    ++mipmapWritesInFlight_;
}

void ImageModel::WriteJobComplete(int32_t result) {
    jobId_ = 0;
    pending_ = PendingJob::kNone;
    --mipmapWritesInFlight_;
    // After a failure the larger levels stay not ready, but state_ is left alone, so the static
    // levels can still be used.
    if (result == -1) {
        Log(kLogError, kLogTagCore,
            StringFormat("ImageModel::WriteJobComplete: failed for image '%s'", path_.GetString()));
        return;
    }
    for (int32_t level = 0; level < firstStaticLevel_; ++level) {
        levels_[static_cast<size_t>(level)].ready = true;
    }
}

// Copies the picture's file in a job and then starts the static load, which uses the levels as
// they stand, so they must be built by then. Failing to set up the copy or to carry it out ends in
// kFailed.
void ImageModel::CopyBaseImageAsync() {
    FileCopyJobData data;
    if (!FileCopyJobData::Init(data, path_)) {
        Log(kLogError, kLogTagCore,
            StringFormat("ImageModel::CopyBaseImageAsync: Couldn't create Data Object from %s", path_.GetString()));
        state_ = kFailed;
        return;
    }
    jobId_ = manager_.GetJobs().Submit(kFileCopyQueue,
                                       MakeJobHolder<FileCopyJob>(std::move(data),
                                                                  [this](int32_t, bool copied) {
                                                                      // Cleared before LoadStaticMipmapsAsync, which
                                                                      // stores its own job in the same fields.
                                                                      jobId_ = 0;
                                                                      pending_ = PendingJob::kNone;
                                                                      if (copied) {
                                                                          LoadStaticMipmapsAsync();
                                                                          return;
                                                                      }
                                                                      Log(kLogError, kLogTagCore,
                                                                          StringFormat("ImageModel::CopyBaseImageAsync: "
                                                                                       "Couldn't copy Image %s",
                                                                                       path_.GetString()));
                                                                      state_ = kFailed;
                                                                  }),
                                       kJobKindFileCopy);
    // Lets Reset tell this job from the counted ones: it cancels the copy and leaves both counts
    // as they are.
    pending_ = PendingJob::kFileCopy;
}

}  // namespace zavra::render
