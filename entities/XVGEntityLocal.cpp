/*
 * Shows an SWF as a set of child entities or as one cached picture of them. Loading runs as a job;
 * its result either becomes vector children plus a picture in the cache, or, when the content is
 * unsupported, a single live SWF entity. Update then compares the picture's resolution with the
 * size on screen and switches between the two at the end of the frame. Children and picture are
 * both placed through the same content transform, and alpha and depth are passed on to both.
 * Callbacks that outlive a call hold a weak token on the entity and do nothing to it once it is
 * gone.
 */
#include "entities/XVGEntityLocal.h"

#include <cmath>

#include "entities/xvg/XVGEntityFactory.h"
#include "entities/xvg/XVGLoaderJob.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/image/ImageLoaderJob.h"
#include "render/image/ImageModel.h"
#include "render/image/MipmapJobs.h"
#include "render/scene/CameraDef.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/scene/Projection.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

namespace zavra::render {
namespace {

// Part of the cache folder name, so changing it makes every picture be looked up, and rendered,
// under a new path.
constexpr const char* kBitmapCacheVersion = "3";

// Cache pictures being rendered by some entity (path text without root): a
// second entity of the same SWF attaches the file instead of rendering it.
std::set<std::string>& BitmapsInPreparation() {
    static std::set<std::string> paths;
    return paths;
}

// Elements 12 and 13 hold the offset, so in a product the matrix on the right is applied to a
// point first.
Matrix4 Translation(double x, double y) {
    Matrix4 m;
    m[12] = x;
    m[13] = y;
    return m;
}

}  // namespace

// The picture's entity is created hidden and without an image, to be filled in by AttachBitmap.
// Without a scene it stays null, which is why later uses check for it.
XVGEntityLocal::XVGEntityLocal(SceneLocal* scene) : XVGEntity(scene), swfPath_(PathRoot::Current, "") {
    localBounds_.Invalidate();
    if (scene != nullptr) {
        bitmapChild_ = scene->CreateImageEntity(Path(PathRoot::Current, ""));
        if (bitmapChild_ != nullptr) bitmapChild_->SetHidden(true);
    }
}

// One job id serves both loading and copying, so a single cancel covers whichever is pending.
XVGEntityLocal::~XVGEntityLocal() {
    if (jobId_ != 0) GetJobSystem().Cancel(jobId_);
    if (bitmapRequestId_ != 0) {
        if (Renderer* renderer = Renderer::Get()) renderer->CancelRenderToTexture(bitmapRequestId_);
    }
}

void XVGEntityLocal::SetAlpha(float alpha) {
    Entity::SetAlpha(alpha);
    for (Entity* child : children_) child->SetAlpha(alpha);
    if (bitmapChild_ != nullptr) bitmapChild_->SetAlpha(alpha);
}

// Children keep their own sub-depth, and so their order among themselves, while moving with the
// entity. The picture takes sub-depth 0.
void XVGEntityLocal::SetDepth(uint64_t depth) {
    Entity::SetDepth(depth);
    for (Entity* child : children_) child->SetDepthAbove(*this, child->GetSubDepth());
    if (bitmapChild_ != nullptr) bitmapChild_->SetDepthAbove(*this, 0);
}

// Only stores the values. They count when content is placed, so the origin has to be set before
// the load finishes.
void XVGEntityLocal::SetOrigin(float x, float y) {
    originX_ = x;
    originY_ = y;
}

// The origin is subtracted before the entity's transform applies: with origin (10, 20), the
// content point (10, 20) lands where the transform puts (0, 0).
Matrix4 XVGEntityLocal::ContentTransform() const { return GetTransform() * Translation(-originX_, -originY_); }

void XVGEntityLocal::Load(const Path& swf, const LiveSWFSettings& settings) {
    if (jobId_ != 0) GetJobSystem().Cancel(jobId_);
    jobId_ = 0;
    swfPath_ = swf;
    liveSwfSettings_ = settings;
    LoadSwf();
}

void XVGEntityLocal::LoadSwf() {
    // The token expires with the entity, so it must be locked before `this` is touched.
    auto done = [token = std::weak_ptr<int>(alive_), this](int32_t, xvg::XVGLoaderJobResult result) {
        if (token.lock()) OnLoaded(std::move(result));
    };
    jobId_ = GetJobSystem().Submit(1, MakeJobHolder<xvg::XVGLoaderJob>(xvg::XVGLoaderJobData(swfPath_), done),
                                   xvg::kXVGLoaderJobKind);
}

void XVGEntityLocal::OnLoaded(xvg::XVGLoaderJobResult result) {
    jobId_ = 0;
    // A failed load leaves children and picture as they were.
    if (result.errorCode != 0) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("Error %d while trying to load SWF '%s'", result.errorCode, swfPath_.GetString()));
        return;
    }
    supported_ = !result.unsupported;
    // NaN counts as a size: only a plain zero means no clip.
    if (!(swfClipRect_.width == 0.0) && !(swfClipRect_.height == 0.0)) {
        Log(kLogInfo, kLogTagCore, "SWF has unsupported clip rect");
        supported_ = false;
    }
    Log(kLogInfo, kLogTagCore,
        StringFormat("SWF '%s' is %ssupported", swfPath_.GetString(), supported_ ? "" : "not "));
    // PrepareBitmap needs the children and bounds that BuildChildren sets, so the order matters.
    if (supported_) {
        xvg::XVGContent content;
        content.shapes = std::move(result.shapes);
        content.fonts = std::move(result.fonts);
        content.texts = std::move(result.texts);
        content.images = std::move(result.images);
        content.placements = std::move(result.placements);
        BuildChildren(content);
        PrepareBitmap();
    } else if (GetScene() != nullptr) {
        Entity* live = xvg::CreateLiveSWFEntity(*GetScene(), swfPath_, GetTransform(), swfClipRect_,
                                                liveSwfSettings_, GetAlpha());
        if (live != nullptr) children_.push_back(live);
    }
    // Applies the current depth again so that children created just now get theirs.
    SetDepth(GetDepth());
}

void XVGEntityLocal::BuildChildren(xvg::XVGContent& content) {
    if (content.placements.empty() || GetScene() == nullptr) return;
    xvg::XVGEntities built =
        xvg::XVGEntityFactory(content, this, *GetScene(), true, xvg::kXVGMergeCommandLimit);
    children_.insert(children_.end(), built.entities.begin(), built.entities.end());
    const Matrix4 c = ContentTransform();
    for (Entity* child : children_) {
        // The factory's transforms are relative to the content, so the content transform goes on
        // the left and is applied last.
        child->SetTransform(c * child->GetTransform());
        child->SetAlpha(GetAlpha());
    }
    localBounds_ = built.bounds;
}

// Keeps the SWF's folder below the cache root: ui/a.b.swf becomes ui/xvg_3/a.b.png. The path
// depends only on the SWF's path, not on its contents.
Path XVGEntityLocal::GetBitmapPath(const Path& swf) {
    Path path = swf.GetParent();
    path.Append(std::string("xvg_") + kBitmapCacheVersion);
    // The extension is added, not changed: a dot in the base name would
    // otherwise let a.b.swf and a.c.swf share one picture.
    path.Append(swf.GetBaseName() + ".png");
    path.SetRoot(PathRoot::Cache);
    return path;
}

void XVGEntityLocal::PrepareBitmap() {
    const Path path = GetBitmapPath(swfPath_);
    Renderer* renderer = Renderer::Get();
    if (GetFileSystem().Exists(path) || BitmapsInPreparation().count(path.GetString()) != 0 || renderer == nullptr) {
        AttachBitmap(path);
        return;
    }
    BitmapsInPreparation().insert(path.GetString());
    const Vector2<float> size = localBounds_.GetSize();
    const Vector2<float> centre = localBounds_.GetCenter();
    CameraDef camera;
    // The box is centred on zero: bounds of 200 by 100 give -100 to 100 across and 50 to -50 for
    // the vertical pair.
    camera.projection.SetOrtho(-size.x / 2.0, size.x / 2.0, size.y / 2.0, -size.y / 2.0, -1.0, 1.0);
    RenderToTextureRequest request;
    request.entities = children_;
    request.view.SetCamera(camera);
    // The children already carry the entity's transform and origin shift. Inverting that same
    // placement, moved to the centre of the bounds, cancels both, so the picture shows the content
    // in its own units wherever the entity stands. A transform that can't be inverted falls back
    // to the default matrix.
    const Matrix4 placed = GetTransform() * Translation(centre.x - originX_, centre.y - originY_);
    Matrix4 inverse;
    if (!placed.Invert(inverse)) inverse = Matrix4();
    request.view.view = inverse;
    request.output = path;
    // The success flag is ignored because AttachBitmap judges the picture by its model. The path
    // is erased outside the token check, so the entry also goes when the entity died first.
    request.onDone = [token = std::weak_ptr<int>(alive_), this, path](bool) {
        if (token.lock()) {
            bitmapRequestId_ = 0;
            AttachBitmap(path);
        }
        BitmapsInPreparation().erase(path.GetString());
    };
    bitmapRequestId_ = renderer->QueueRenderToTexture(std::move(request));
}

void XVGEntityLocal::AttachBitmap(const Path& path) {
    if (bitmapChild_ == nullptr) return;
    bitmapChild_->SetImage(path);
    const Vector2<float> size = localBounds_.GetSize();
    bitmapChild_->SetSize(size.x, size.y);
    const Vector2<float> centre = localBounds_.GetCenter();
    bitmapChild_->SetTransform(ContentTransform() * Translation(centre.x, centre.y));
    // Stays hidden here; Update decides when the picture replaces the children.
    bitmapChild_->SetHidden(true);
    bitmapChild_->SetAlpha(GetAlpha());
    const ImageModel* model = static_cast<ImageEntityLocal*>(bitmapChild_)->GetCurrentModel();
    // Update relies on this flag alone before it uses bitmapChild_, which holds because a null
    // child returns above.
    bitmapReady_ = model != nullptr && model->GetState() != ImageModel::kFailed &&
                   !static_cast<ImageEntityLocal*>(bitmapChild_)->ShowsPlaceholder();
}

void XVGEntityLocal::Update(const ViewDef& view) {
    Renderer* renderer = Renderer::Get();
    if (renderer == nullptr || renderer->swfRenderingMode == 1 || !bitmapReady_) return;
    const Matrix4f m = (view.viewProjection * GetTransform()).ToFloat();
    const Vector2<float> size = localBounds_.GetSize();
    const Vector2<float> pixels = ProjectLengthsToPixels(size.x, size.y, m, view.viewport);
    const Vector2<int32_t> image = bitmapChild_->GetImageSize();
    // The picture must exceed the on-screen size in both directions, so it is never stretched: a
    // 512 by 256 image serves 300 by 200 pixels, but not 600 by 200, nor exactly 512 by 256.
    const bool show = static_cast<float>(image.x) > pixels.x && static_cast<float>(image.y) > pixels.y;
    if (show == showingBitmap_) return;
    // showingBitmap_ changes only when the task runs, so further updates before then may queue it
    // again; each task sets the complete state from its own `show`.
    renderer->QueueEndOfFrameTask([token = std::weak_ptr<int>(alive_), this, show] {
        if (!token.lock()) return;
        for (Entity* child : children_) {
            // Live SWF children keep their own visibility.
            if (child->GetKind() != EntityKind::SWF) child->SetHidden(show);
        }
        bitmapChild_->SetHidden(!show);
        bitmapChild_->SetAlpha(GetAlpha());
        showingBitmap_ = show;
    });
}

// Copies the file in a job and loads it only once the copy succeeded; a failure at either step is
// just logged.
void XVGEntityLocal::CopySwfFileAsync() {
    FileCopyJobData data;
    if (!FileCopyJobData::Init(data, swfPath_)) {
        Log(kLogError, kLogTagCore,
            StringFormat("XVGEntityLocal::CopySwfFileAsync: Couldn't load file %s", swfPath_.GetString()));
        return;
    }
    auto done = [token = std::weak_ptr<int>(alive_), this](int32_t, bool copied) {
        if (!token.lock()) return;
        // Cleared first, since LoadSwf stores the id of its own job here.
        jobId_ = 0;
        if (copied) {
            LoadSwf();
            return;
        }
        Log(kLogError, kLogTagCore,
            StringFormat("XVGEntityLocal::CopySwfFileAsync: Couldn't copy Swf %s", swfPath_.GetString()));
    };
    jobId_ = GetJobSystem().Submit(1, MakeJobHolder<FileCopyJob>(std::move(data), done), kJobKindFileCopy);
}

}  // namespace zavra::render
