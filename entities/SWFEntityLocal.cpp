/*
 * Drives one SWF entity through stripping, loading and the choice between a snapshot image and a
 * live movie. SetSwf submits the strip job, and OnStripped then either shows a cached snapshot or
 * calls LoadMovie, whose callback configures the movie and may queue a snapshot. From then on
 * Update compares the size on screen with showingSnapshot_ and schedules a switch, or passes
 * matrix and alpha to the movie. Size, origin and clip are only stored by their setters and are
 * read by the later steps, so they belong before SetSwf.
 */
#include "entities/SWFEntityLocal.h"

#include <cmath>

#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/Projection.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "swf/copy/SWFStripJob.h"

namespace zavra::render {

std::atomic<int32_t> SWFEntityLocal::nextId_{0};

// Without a scene there is no snapshot image, which is why each use of snapshotImage_ checks for
// null.
SWFEntityLocal::SWFEntityLocal(SceneLocal* scene) : SWFEntity(scene), id_(nextId_.fetch_add(1)) {
    if (scene != nullptr) snapshotImage_ = scene->CreateImageEntity(Path(PathRoot::Current, ""));
}

// Only a pending strip job has to be cancelled here; callbacks held elsewhere find their token
// expired.
SWFEntityLocal::~SWFEntityLocal() {
    if (stripJobId_ != 0) GetJobSystem().Cancel(stripJobId_);
}

void SWFEntityLocal::SetTransform(const Matrix4& transform) {
    Entity::SetTransform(transform);
    if (snapshotImage_ != nullptr) snapshotImage_->SetTransform(transform);
}

// The image takes the new alpha only while it is the one shown. Otherwise it has to stay at 0, or
// it would appear over the movie; ScheduleSwitch applies the current alpha later.
void SWFEntityLocal::SetAlpha(float alpha) {
    Entity::SetAlpha(alpha);
    if (snapshotImage_ != nullptr && showingSnapshot_) snapshotImage_->SetAlpha(alpha);
}

void SWFEntityLocal::SetHidden(bool hidden) {
    Entity::SetHidden(hidden);
    if (snapshotImage_ != nullptr) snapshotImage_->SetHidden(hidden);
}

// The entity's origin is the centre of the box: a size of 200 by 100 spans -100 to 100 and -50 to
// 50.
BoundingBox<float> SWFEntityLocal::GetLocalBounds() {
    return {{-width_ / 2, -height_ / 2}, {width_ / 2, height_ / 2}};
}

void SWFEntityLocal::SetDepth(uint64_t depth) {
    Entity::SetDepth(depth);
    if (snapshotImage_ != nullptr) snapshotImage_->SetDepthAbove(*this, 1);
}

void SWFEntityLocal::SetSize(float width, float height) {
    width_ = width;
    height_ = height;
}

void SWFEntityLocal::SetOrigin(float x, float y) {
    originX_ = x;
    originY_ = y;
    hasOrigin_ = true;
}

void SWFEntityLocal::SetClipRect(double x, double y, double width, double height) {
    clipRect_ = Rectangle{x, y, width, height};
}

// Going back to None matters because LoadMovie returns at once in the other states.
void SWFEntityLocal::SetSwf(const Path& path) {
    swfPath_ = path;
    movieId_ = id_;
    loadState_ = SWFLoadState::None;
    Strip();
}

void SWFEntityLocal::Strip() {
    SWFStripJob input;
    input.swf = swfPath_;
    stripJobId_ = GetJobSystem().Submit(1, MakeJobHolder<SWFStripJob>(input, Guarded(&SWFEntityLocal::OnStripped)),
                                        kSwfStripJobKind);
    // A job system that refuses the job still lets the entity go on.
    if (stripJobId_ == 0) OnStripped();
}

// Clearing the id keeps the destructor from cancelling a finished job. The presence flag is reset
// because UseSnapshotIfPresent only ever sets it to true. With a snapshot the entity is ready
// while loadState_ is still None, which lets Update load the movie later on demand.
void SWFEntityLocal::OnStripped() {
    stripJobId_ = 0;
    snapshotPresent_ = false;
    UseSnapshotIfPresent();
    if (snapshotPresent_) {
        if (snapshotImage_ != nullptr) snapshotImage_->SetAlpha(GetAlpha());
        ready_ = true;
    } else {
        if (snapshotImage_ != nullptr) snapshotImage_->SetAlpha(0.0f);
        LoadMovie();
    }
}

// An empty result means the snapshot has no place in the cache. A clip counts only when both its
// width and height are non-zero. For base name "logo" and a clip of 10, 0, 100, 50 the file is
// "logo_200_0_2000_1000.png"; fractions of a twip are cut off.
Path SWFEntityLocal::GetSnapshotPath() const {
    if (swfPath_.IsEmpty() || !Path::StaysInside(swfPath_.GetString())) return Path(PathRoot::Current, "");
    Path path = swfPath_;
    path.SetRoot(PathRoot::Cache);
    if (clipRect_.width != 0.0 && clipRect_.height != 0.0) {
        const auto twips = [](double v) { return static_cast<int32_t>(v * 20.0); };
        const std::string name =
            StringFormat("%s_%d_%d_%d_%d", swfPath_.GetBaseName(), twips(clipRect_.x), twips(clipRect_.y),
                         twips(clipRect_.width), twips(clipRect_.height));
        // The extension is added, not changed: a dot in the base name
        // would otherwise cut the numbers away and let clips share a file.
        path.RemoveLastComponent();
        path.Append(name + ".png");
        return path;
    }
    path.ChangeExtension("png");
    return path;
}

void SWFEntityLocal::UseSnapshotIfPresent() {
    const Path path = GetSnapshotPath();
    if (path.IsEmpty() || !GetFileSystem().Exists(path)) return;
    if (snapshotImage_ != nullptr) {
        // The crop is 8/9 of the snapshot, so the margin is 1/18 on each side.
        const float margin = (1.0f - kSnapshotCrop) / 2.0f;
        snapshotImage_->SetSize(width_, height_);
        snapshotImage_->SetSourceRect(margin, margin, kSnapshotCrop, kSnapshotCrop);
        snapshotImage_->SetImage(path);
        // A snapshot saved while the movie is on screen stays invisible until a switch shows it.
        snapshotImage_->SetAlpha(showingSnapshot_ ? GetAlpha() : 0.0f);
    }
    snapshotPresent_ = true;
}

void SWFEntityLocal::LoadMovie() {
    if (loadState_ != SWFLoadState::None) return;
    // Set ahead of CreateMovie, so a result reported during that call is not overwritten.
    loadState_ = SWFLoadState::Loading;
    ScaleformPlayer* player = ScaleformPlayer::Get();
    // Without a path or a player nothing will ever load.
    if (swfPath_.IsEmpty() || player == nullptr) {
        loadState_ = SWFLoadState::Failed;
        return;
    }
    Log(kLogInfo, kLogTagCore, StringFormat("Loading swf '%s'", swfPath_.GetString()));
    ScaleformPlayer::MovieLoadDef request;
    request.id = movieId_;
    request.path = GetFileSystem().GetAbsolutePath(swfPath_);
    request.done = Guarded(&SWFEntityLocal::OnMovieLoaded);
    player->CreateMovie(request, false);
    UpdateBounds();
}

// The callback carries no result, so a missing entry is what marks the load as failed.
void SWFEntityLocal::OnMovieLoaded() {
    ScaleformPlayer* player = ScaleformPlayer::Get();
    ScaleformPlayer::MovieEntry* entry = player != nullptr ? player->FindMovie(movieId_) : nullptr;
    if (entry == nullptr) {
        loadState_ = SWFLoadState::Failed;
        return;
    }
    loadState_ = SWFLoadState::Loaded;
    entry->width = width_;
    entry->height = height_;
    if (hasOrigin_) {
        entry->originX = originX_;
        entry->originY = originY_;
    }
    if (clipRect_.width != 0.0 && clipRect_.height != 0.0) entry->SetClipRect(clipRect_);
    live_ = !entry->IsStatic() && !forceStatic_;
    const Path snapshot = GetSnapshotPath();
    // A SWF whose snapshot has no place in the cache stays live.
    if (snapshot.IsEmpty()) live_ = true;
    // Until the snapshot is saved, a non-live movie counts as small in Update like any other, and
    // nothing is drawn for it while it is.
    if (!snapshotPresent_ && !live_) {
        player->QueueSnapshot({movieId_, snapshot, Guarded(&SWFEntityLocal::OnSnapshotSaved)});
    }
    ready_ = true;
}

// If no file was written, the entity turns live and the movie is drawn instead.
void SWFEntityLocal::OnSnapshotSaved() {
    UseSnapshotIfPresent();
    live_ = !snapshotPresent_;
}

// A live entity is never small. Otherwise both sides must be under 256 pixels: 300 by 100 shows
// the movie. While the movie is loading or has failed no switch is scheduled, so the snapshot
// stays up and the test runs again on the next call.
void SWFEntityLocal::Update(int32_t framebufferWidth, int32_t framebufferHeight, const ViewDef& view) {
    if (!ready_) return;
    bool small = false;
    if (!live_) {
        const Matrix4f m = (view.viewProjection * GetTransform()).ToFloat();
        const Vector2<float> pixels = ProjectLengthsToPixels(width_, height_, m, view.viewport);
        small = pixels.x < 256.0f && pixels.y < 256.0f;
    }
    const bool wasShowingSnapshot = showingSnapshot_;
    if (small != showingSnapshot_) {
        if (small) {
            ScheduleSwitch(true);
        } else if (loadState_ == SWFLoadState::Loaded) {
            ScheduleSwitch(false);
        } else if (loadState_ == SWFLoadState::None) {
            LoadMovie();
        }
    }
    // In the frame that asks for the movie the snapshot is still showing, so the movie gets its
    // first matrix on a later Update.
    if (!wasShowingSnapshot) UpdateMovie(framebufferWidth, framebufferHeight, view);
}

void SWFEntityLocal::ScheduleSwitch(bool showSnapshot) {
    ScaleformPlayer* player = ScaleformPlayer::Get();
    if (player == nullptr) return;
    // Alpha and showingSnapshot_ change together, so neither both pictures nor none are shown in
    // between. The alpha is read when the callback runs and includes any SetAlpha made since.
    player->PostEndOfFrame([token = std::weak_ptr<int>(alive_), this, showSnapshot] {
        if (!token.lock()) return;
        if (snapshotImage_ != nullptr) snapshotImage_->SetAlpha(showSnapshot ? GetAlpha() : 0.0f);
        showingSnapshot_ = showSnapshot;
    });
}

void SWFEntityLocal::UpdateMovie(int32_t framebufferWidth, int32_t framebufferHeight, const ViewDef& view) {
    ScaleformPlayer::MovieEntry* entry = GetMovie();
    if (entry == nullptr) return;
    const Viewport& vp = view.viewport;
    entry->SetViewport(framebufferWidth, framebufferHeight, vp.x, vp.y, vp.width, vp.height);
    Matrix4 p;
    if (!GetRenderOptions().projected) {
        p = view.viewProjection * GetTransform();
    } else {
        // One uniform scale taken at the entity's origin instead of the
        // projection's perspective.
        const Matrix4& t = GetTransform();
        const Matrix4& v = view.view;
        // This is the view-space z of the entity's origin: the view's third row times the
        // transform's translation column.
        const double z = v.m[2] * t.m[12] + v.m[6] * t.m[13] + v.m[10] * t.m[14] + v.m[14] * t.m[15];
        const double s = z != 0.0 ? 1.0 / z : 1.0;
        Matrix4 b = view.projection;
        // The first twelve elements are the three axis columns; the translation column is left
        // unscaled. A z of 4 multiplies the axes by 0.25.
        for (int i = 0; i < 12; ++i) b.m[static_cast<size_t>(i)] *= s;
        p = b * v * t;
    }
    const float hw = static_cast<float>(vp.width) / 2.0f;
    const float hh = static_cast<float>(vp.height) / 2.0f;
    // Half the viewport turns clip units into pixels, and y is negated because pixels run
    // downward. In a viewport 1920 wide, an x factor of 0.5 becomes 480 pixels per unit. The z
    // column is 0 as the movie is flat, and there is no division by w.
    const float matrix[2][4] = {
        {static_cast<float>(p.m[0]) * hw, static_cast<float>(p.m[4]) * hw, 0, static_cast<float>(p.m[12]) * hw},
        {-static_cast<float>(p.m[1]) * hh, -static_cast<float>(p.m[5]) * hh, 0, -static_cast<float>(p.m[13]) * hh}};
    entry->SetAlpha(GetAlpha());
    entry->SetDisplayMatrix(matrix);
}

// Looked up by id on each call, so the entity holds no pointer to an entry the bridge owns.
ScaleformPlayer::MovieEntry* SWFEntityLocal::GetMovie() const {
    ScaleformPlayer* player = ScaleformPlayer::Get();
    return player != nullptr ? player->FindMovie(movieId_) : nullptr;
}

}  // namespace zavra::render
