#pragma once
// The live SWF entity: shows a SWF file as a movie played by the movie
// bridge (ScaleformPlayer), or as a 256 x 256 snapshot image while the
// movie is static or small on screen.
//
// SetSwf first has the file's scripts stripped by a job, then either shows
// a snapshot saved by an earlier run (loading the movie only once the entity
// grows to 256 pixels or more) or loads the movie. A loaded static movie is
// snapshotted once into the cache; an animated or clipped movie stays live.
// Switches between snapshot and movie happen at the end of the frame in
// which Update decided them.
//
// Frame thread only. Every callback the entity leaves with the job system
// or the bridge holds a weak token of the entity and does nothing once the
// entity is gone. A movie that cannot be loaded ends in the Failed state
// (the snapshot image, if any, stays; otherwise nothing is drawn). The
// snapshot image is an image entity of the same scene and stays in it; the
// movie stays in the bridge until it shuts down.
#include <atomic>
#include <cstdint>
#include <memory>

#include "entities/ScaleformPlayer.h"
#include "foundation/Path.h"
#include "foundation/Rectangle.h"
#include "render/scene/SWFEntity.h"

namespace zavra::render {

class ImageEntity;
struct ViewDef;

enum class SWFLoadState : int32_t { None = 0, Loading = 1, Loaded = 2, Failed = 3 };

class SWFEntityLocal final : public SWFEntity {
public:
    // The snapshot image shows this part of the snapshot (the rest is the
    // margin the snapshot leaves around the content).
    static constexpr float kSnapshotCrop = 1.0f / 1.125f;

    explicit SWFEntityLocal(SceneLocal* scene);
    ~SWFEntityLocal() override;

    void SetTransform(const Matrix4& transform) override;
    void SetAlpha(float alpha) override;
    void SetHidden(bool hidden) override;
    BoundingBox<float> GetLocalBounds() override;
    void Invalidate() override {}
    void SetDepth(uint64_t depth) override;

    void SetSwf(const Path& path) override;
    void SetSize(float width, float height) override;
    void SetOrigin(float x, float y) override;
    void SetClipRect(double x, double y, double width, double height) override;
    void SetForceStatic(bool forceStatic) override { forceStatic_ = forceStatic; }

    // The per-frame step, before the renderer queues the movie's draw.
    void Update(int32_t framebufferWidth, int32_t framebufferHeight, const ViewDef& view);
    // The movie in the bridge; null while there is none.
    ScaleformPlayer::MovieEntry* GetMovie() const;
    // The cache file of the snapshot: the SWF's path under the cache root,
    // with the clip in twips in its name when clipped, extension "png".
    // Empty for a SWF path that climbs out of its root.
    Path GetSnapshotPath() const;

    int32_t GetId() const { return id_; }
    SWFLoadState GetLoadState() const { return loadState_; }
    bool IsReady() const { return ready_; }
    bool IsLive() const { return live_; }
    bool IsShowingSnapshot() const { return showingSnapshot_; }
    bool HasSnapshot() const { return snapshotPresent_; }
    ImageEntity* GetSnapshotImage() const { return snapshotImage_; }
    int32_t GetStripJobId() const { return stripJobId_; }
    const Path& GetSwf() const { return swfPath_; }

private:
    void Strip();
    void OnStripped();
    void UseSnapshotIfPresent();
    void LoadMovie();
    void OnMovieLoaded();
    void OnSnapshotSaved();
    void ScheduleSwitch(bool showSnapshot);
    void UpdateMovie(int32_t framebufferWidth, int32_t framebufferHeight, const ViewDef& view);
    // A callback that runs `step` on this entity while it exists.
    template <typename Step>
    auto Guarded(Step step) {
        return [token = std::weak_ptr<int>(alive_), this, step](auto&&...) {
            if (token.lock()) (this->*step)();
        };
    }

    static std::atomic<int32_t> nextId_;

    int32_t id_;
    SWFLoadState loadState_ = SWFLoadState::None;
    float width_ = 0.0f;
    float height_ = 0.0f;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    Rectangle clipRect_;
    Path swfPath_{PathRoot::Current, ""};
    int32_t movieId_ = 0;
    ImageEntity* snapshotImage_ = nullptr;
    bool snapshotPresent_ = false;
    bool showingSnapshot_ = true;
    bool live_ = false;
    bool forceStatic_ = false;
    bool ready_ = false;
    bool hasOrigin_ = false;
    int32_t stripJobId_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zavra::render
