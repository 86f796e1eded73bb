/*
 * Shows a video or sound object as a thumbnail with a spinner or a play icon over it. Load sends
 * the thumbnail request and, for a video file, the file request; the answers may come in either
 * order, even while Load is still running, and meet in thumbnailLoaded_ and videoAvailable_.
 * SetState is the one place that changes the state and starts the visible effects that go with it.
 * Update runs every frame to keep the play icon in step with the object.
 */
#include "viewer/views/VideoView.h"

#include <algorithm>

#include "foundation/FileSystem.h"
#include "foundation/Path.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/Scene.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/LoadingIndicator.h"

namespace zavra::viewer {

namespace video_view_detail {

// A missing config counts as downloads allowed. The config is asked on each call, so a changed
// setting takes effect at the next check.
bool VideoDownloadDisabled() {
    const std::shared_ptr<ZavraViewerConfig> config = ZavraViewerConfig::Get();
    return config != nullptr && config->disableVideoDownload;
}

// The size before the object's transform is applied; a caller that needs canvas units multiplies
// by the scale itself.
Vector2d LocalSize(render::Entity& entity) {
    const BoundingBox<float> box = entity.GetLocalBounds();
    return {static_cast<double>(box.max.x - box.min.x), static_cast<double>(box.max.y - box.min.y)};
}

}  // namespace video_view_detail

using namespace video_view_detail;

// Matches are exact and case-sensitive. Any other text, the empty one included, becomes kOther,
// which Load handles like the online kinds.
int VideoView::KindOf(const std::string& videoType) {
    if (videoType == "youtube") return kYoutube;
    if (videoType == "vimeo") return kVimeo;
    if (videoType == "video") return kVideoFile;
    if (videoType == "sound") return kSound;
    return kOther;
}

// Without a scene both entities stay null, which is why the later methods test them before use.
VideoView::VideoView(std::shared_ptr<render::Scene> scene, ZVideo& video)
    : EntityView(video), scene_(std::move(scene)), video_(video), kind_(KindOf(video.videoType)) {
    if (scene_ != nullptr) {
        playIcon_ = scene_->CreateImageEntity(Path());
        thumbnail_ = scene_->CreateImageEntity(Path());
    }
    // Hidden until there is something to play: the default picture would
    // otherwise stand at the canvas origin.
    if (playIcon_ != nullptr) {
        playIcon_->SetHidden(true);
    }
    if (thumbnail_ != nullptr) {
        const Rectangle bounds = video.GetBounds();
        thumbnail_->SetSize(static_cast<float>(bounds.width), static_cast<float>(bounds.height));
    }
    // Only the thumbnail is handed to the base class; the play icon gets its alpha and transform
    // from Update and PlacePlayIcon.
    SetRenderEntity(thumbnail_);
    thumbnailRequest_.callback = [this](const AssetInfo& info, bool ok) { OnThumbnail(info, ok); };
    videoRequest_.callback = [this](const AssetInfo& info, bool ok) { OnVideo(info, ok); };
    const auto* object = dynamic_cast<const ZObject*>(&GetSceneEntity());
    if (object != nullptr) thumbnailRequest_.owner = videoRequest_.owner = "object '" + object->GetId() + "'";
}

VideoView::~VideoView() = default;

void VideoView::Update() {
    const Transformed* transformed = video_.GetTransformed();
    // Read before the base update runs, so the result can't depend on what that update does to the
    // flag.
    const bool moved = transformed != nullptr && transformed->transformChanged;
    EntityView::Update();
    if (playIcon_ == nullptr) {
        return;
    }
    // Set only when it changes: every change of an entity makes the scene's
    // kept render stale (a NaN is copied).
    if (!(playIcon_->GetAlpha() == video_.alpha)) {
        playIcon_->SetAlpha(video_.alpha);
    }
    if (moved) {
        PlacePlayIcon();
    }
}

void VideoView::Load(AssetManager& assets) {
    if (state_ != kNew) {
        return;
    }
    LoadThumbnail(assets);
    if (kind_ == kVideoFile) {
        DownloadVideo(assets);
    } else {
        // Only kVideoFile waits for a file; the other kinds count as playable at once and need
        // just the thumbnail.
        videoAvailable_ = true;
        if (!video_.onlineAssetId.empty()) {
            location_ = video_.onlineAssetId;
        }
    }
    // Answers given during the requests may already have decided; a
    // failure stays.
    if (state_ == kFailed) {
        // SetState doesn't protect kFailed, so this check must come before the calls below, or
        // they would overwrite the failure.
        return;
    }
    // Example: a YouTube thumbnail answered inside LoadThumbnail finds videoAvailable_ still false
    // and enters kShowingIndicator; here the flag is true, so the view moves on to
    // kShowingPlayIcon and the spinner goes.
    if (thumbnailLoaded_) {
        SetState(videoAvailable_ ? kShowingPlayIcon : kShowingIndicator);
    } else {
        SetState(kLoadRequested);
    }
}

void VideoView::LoadThumbnail(AssetManager& assets) {
    assets.RequestVideoThumbnail(video_, kind_, &thumbnailRequest_);
}

void VideoView::DownloadVideo(AssetManager& assets) {
    // With downloads off no answer comes, so videoAvailable_ stays false and a video file with a
    // thumbnail rests in kShowingIndicator, though without a spinner.
    if (!VideoDownloadDisabled()) {
        assets.RequestVideo(video_, &videoRequest_);
    }
}

void VideoView::OnThumbnail(const AssetInfo& info, bool ok) {
    if (state_ == kFailed) {
        return;
    }
    if (!ok) {
        SetState(kFailed);
        return;
    }
    thumbnailLoaded_ = true;
    if (thumbnail_ != nullptr) {
        thumbnail_->SetImage(info.path);
        // Keeps the object's height and takes the width from the picture's proportions: 1280x720
        // pixels at height 360 give 640x360. Vimeo thumbnails keep the size set in the
        // constructor, as do pictures under 2 pixels on a side.
        if (kind_ != kVimeo) {
            const Vector2<int32_t> pixels = thumbnail_->GetImageSize();
            if (pixels.x >= 2 && pixels.y >= 2) {
                const double h = video_.GetBounds().height;
                thumbnail_->SetSize(static_cast<float>(static_cast<double>(pixels.x) / pixels.y * h),
                                    static_cast<float>(h));
            }
        }
    }
    SetState(videoAvailable_ ? kShowingPlayIcon : kShowingIndicator);
    // The thumbnail may have a new width by now, so the entity's bounds are marked as changed.
    GetSceneEntity().boundsChanged = true;
}

void VideoView::OnVideo(const AssetInfo& info, bool ok) {
    if (state_ == kFailed) {
        return;
    }
    if (!ok) {
        SetState(kFailed);
        return;
    }
    videoAvailable_ = true;
    location_ = GetFileSystem().GetAbsolutePath(info.path);
    // If the file comes before the thumbnail, only the flag and location are kept; OnThumbnail
    // then goes straight to kShowingPlayIcon.
    if (thumbnailLoaded_ && state_ != kShowingPlayIcon) {
        SetState(kShowingPlayIcon);
    }
}

void VideoView::SetState(int state) {
    // Repeating the current state does nothing, so the effects below run once per change.
    if (state == state_) {
        return;
    }
    state_ = state;
    switch (state) {
    case kFailed:
        if (thumbnail_ != nullptr) thumbnail_->SetImage(Path());
        if (playIcon_ != nullptr) playIcon_->SetImage(Path());
        indicator_.reset();
        break;
    case kShowingPlayIcon:
        indicator_.reset();
        ShowPlayIcon();
        break;
    case kShowingIndicator:
        ShowLoadingIndicator();
        break;
    default:
        break;
    }
}

void VideoView::ShowLoadingIndicator() {
    if (indicator_ != nullptr || VideoDownloadDisabled() || thumbnail_ == nullptr) {
        return;
    }
    const Vector2d size = LocalSize(*thumbnail_);
    const Transform2D& world = video_.GetTransform();
    const double s = world.scale;
    indicator_ = std::make_unique<LoadingIndicator>(scene_);
    indicator_->SetPosition(world.x, world.y);
    // The smaller of half the height and a third of the width, both scaled. A 640x360 thumbnail at
    // scale 0.5 gives min(90, 106.7) = 90.
    indicator_->SetSize(static_cast<float>(std::min(size.y * s / 2, size.x * s * 0.33333334)));
    indicator_->SetDepthAbove(*thumbnail_, 1);
}

void VideoView::ShowPlayIcon() {
    if (playIcon_ == nullptr) {
        return;
    }
    playIcon_->SetHidden(VideoDownloadDisabled());
    playIcon_->SetImage(Path(PathRoot::Resources, kPlayIconPicture));
    const Vector2<int32_t> pixels = playIcon_->GetImageSize();
    const double ratio = pixels.y > 0 ? static_cast<double>(pixels.x) / pixels.y : 1.0;
    const double d = thumbnail_ != nullptr ? LocalSize(*thumbnail_).x : 0.0;
    // A third of the thumbnail's width, with the height following the icon's proportions: width
    // 600 and ratio 2 give 200x100. The scale is left out, unlike for the spinner, because
    // PlacePlayIcon applies the object's whole transform.
    playIcon_->SetSize(static_cast<float>(d * 0.33333334), static_cast<float>(d * 0.33333334 / ratio));
    PlacePlayIcon();
    playIcon_->SetAlpha(video_.alpha);
}

// Needs a play icon: both callers return early when there is none.
void VideoView::PlacePlayIcon() {
    playIcon_->SetTransform2D(video_.GetTransform());
    if (thumbnail_ != nullptr) {
        playIcon_->SetDepthAbove(*thumbnail_, 1);
    }
}

}  // namespace zavra::viewer
