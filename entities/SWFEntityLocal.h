#pragma once
// Interim live-SWF entity: keeps the file, sizes, clip and snapshot choice and
// has the entity's bounds. This build has no SWF player, so the entity always
// stays on its snapshot and has no movie.
#include "render/scene/SWFEntity.h"

namespace zavra::render {

class SWFEntityLocal final : public SWFEntity {
public:
    explicit SWFEntityLocal(SceneLocal* scene);

    void SetFile(const Path& path) override { path_ = path; }
    void SetSize(float width, float height) override;
    void SetMovieSize(float width, float height) override { movieSize_ = {width, height}; }
    void SetClipRect(const Rectangle& clip) override { clip_ = clip; }
    void SetPreferSnapshot(bool prefer) override { preferSnapshot_ = prefer; }
    BoundingBox<float> GetLocalBounds() override;
    void Invalidate() override { UpdateBounds(); }

    // Places the movie for the view; without a player it stays on the snapshot.
    void Update(int32_t frameWidth, int32_t frameHeight, const ViewDef& view);
    // The movie in the player; there is none without a player.
    void* GetMovie() const { return nullptr; }
    bool IsSnapshot() const { return snapshot_; }

    const Path& GetFile() const { return path_; }
    Vector2<float> GetSize() const { return size_; }
    Vector2<float> GetMovieSize() const { return movieSize_; }
    const Rectangle& GetClipRect() const { return clip_; }
    bool PrefersSnapshot() const { return preferSnapshot_; }

private:
    Path path_;
    Vector2<float> size_;
    Vector2<float> movieSize_;
    Rectangle clip_;
    bool preferSnapshot_ = false;
    bool snapshot_ = true;
};

}  // namespace zavra::render
