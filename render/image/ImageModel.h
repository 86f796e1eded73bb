#pragma once
// The renderable form of one picture file: a chain of mipmap levels, each cut
// into overlapping tiles, every tile backed by its own Image, and one vertex
// buffer with a textured quad per tile. The small ("static") levels are made
// together by one background job and kept in memory; the large ("dynamic")
// levels are written tile by tile by a second job and loaded tile by tile when
// they are drawn. Levels are stored as files under the Cache root and reused
// by later runs while their source is unchanged.
//
// Frame thread only. Jobs keep the model's address, so a model never moves:
// it can be neither copied nor moved.

#include <cstdint>
#include <vector>

#include "foundation/BoundingBox.h"
#include "foundation/Path.h"
#include "foundation/Vector2.h"
#include "render/image/TileGrid.h"

namespace zavra::render {

class Image;
class ImageManager;
class MipmapLoaderJobResult;
class VertexBufferObject;

struct MipmapLevel {
    TileGrid grid;
    bool ready = false;  // the level's textures may be requested
    bool isStatic = false;
    int32_t firstTile = 0;
    int32_t tileCount = 0;
};

struct MipmapTile {
    int32_t firstVertex = 0;
    int32_t firstIndex = 0;
    BoundingBox<float> region;     // the tile's inner part, 0..1 over the level
    BoundingBox<float> texCoords;  // the same part in the tile texture
};

class ImageModel {
public:
    enum State : int32_t { kEmpty = 0, kLoading = 1, kReady = 2, kFailed = 3 };

    static constexpr int32_t kTileBorder = 8;
    // Tiles are drawn with 16-bit indices, four vertices each.
    static constexpr int32_t kMaxTiles = 16384;

    explicit ImageModel(ImageManager& manager);
    ~ImageModel();
    ImageModel(const ImageModel&) = delete;
    ImageModel& operator=(const ImageModel&) = delete;

    // Resets the model and starts loading the picture.
    void InitFromFile(const Path& path);
    // Cancels the pending job, releases geometry and tiles; nothing in state 0.
    void Reset();
    // From state 0 only: rebuilds the levels of the remembered picture and
    // loads again.
    void Reload();
    // Loading (a job pending) with tile images the manager still holds: a
    // Reset and Reload now would only start the same load over.
    bool IsLoadingWithCurrentImages() const;
    // One 64 x 64 level showing "_gray"; never runs jobs.
    void InitPlaceholder();

    // The level is ready and every tile overlapping the box has its texture.
    bool IsLevelReady(const BoundingBox<float>& box, int32_t level);
    // Asks for the textures of the overlapping tiles of a ready level; true
    // when all were there.
    bool RequestLevel(const BoundingBox<float>& box, int32_t level);
    Image* GetTileImage(int32_t tile) const;
    // Texture units per normalised picture unit at a point of a level.
    Vector2<float> GetTexCoordScale(int32_t level, const Vector2<float>& point) const;
    VertexBufferObject* GetVertexBuffer() const;
    void ReleaseVertexBuffer();

    // Loading steps; public for the renderer's tests and tools.
    void LoadStaticMipmapsAsync();
    void FinishLoading(MipmapLoaderJobResult result);
    void WriteDynamicMipmapsAsync();
    void WriteJobComplete(int32_t result);
    // Copies the source through a file-copy job, then loads the static levels.
    void CopyBaseImageAsync();

    int32_t GetState() const { return state_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetKind() const { return kind_; }
    int32_t GetFirstStaticLevel() const { return firstStaticLevel_; }
    int32_t GetJobId() const { return jobId_; }
    const Path& GetPath() const { return path_; }
    const std::vector<MipmapLevel>& GetLevels() const { return levels_; }
    const std::vector<MipmapTile>& GetTiles() const { return tiles_; }

    // Static-mipmap and writer jobs submitted by all models and not yet
    // completed or cancelled.
    static int32_t GetMipmapLoadsInFlight() { return mipmapLoadsInFlight_; }
    static int32_t GetMipmapWritesInFlight() { return mipmapWritesInFlight_; }

private:
    bool BuildLevels();
    void CreateTileImages();
    void BuildVertexBuffer();
    int32_t ClampLevel(int32_t level) const;

    ImageManager& manager_;
    Path path_;
    int32_t width_ = 1;
    int32_t height_ = 1;
    int32_t kind_ = 0;
    std::vector<MipmapLevel> levels_;
    std::vector<MipmapTile> tiles_;
    std::vector<Image*> images_;
    int32_t state_ = kEmpty;
    uint64_t vertexBufferKey_ = 0;
    int32_t firstStaticLevel_ = 0;
    int32_t jobId_ = 0;
    // The manager's generation when the tile images were made.
    uint64_t imagesGeneration_ = 0;
    // Which counter the pending job is counted in (the file copy is in none).
    enum class PendingJob { kNone, kStaticLoad, kTileWrite, kFileCopy };
    PendingJob pending_ = PendingJob::kNone;

    static int32_t mipmapLoadsInFlight_;
    static int32_t mipmapWritesInFlight_;
};

}  // namespace zavra::render
