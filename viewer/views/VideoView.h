#pragma once
// The view of a video (or sound) object: its thumbnail with a play icon over
// it, and a spinner while a local video file is still downloading. The
// navigation asks it for the video's kind and location when the video is to
// be played.
//
// States: 0 new; 1 load requested; 2 thumbnail shown, waiting for the video
// (spinner); 3 thumbnail and play icon shown, the video can be played;
// 4 failed (default picture, no icon, no spinner). Load moves 0 to 1, or
// straight on when answers come during the requests; the answers move the
// view to 2 and 3, or to 4 on any failure. 4 is final: an answer that
// arrives after a failure changes nothing, so that a failed video never
// shows a spinner that nothing will stop.
//
// Threads: the frame thread only; the asset manager answers there.
// Lifetime: the view owns its two asset requests, which leave the asset
// manager's waiting lists when the view is destroyed, so a destroyed view is
// never called back. Its render entities belong to its render scene.

#include <memory>
#include <string>

#include "viewer/assets/AssetManager.h"
#include "viewer/views/EntityView.h"

namespace zavra::render {
class ImageEntity;
class Scene;
}  // namespace zavra::render

namespace zavra::viewer {

class LoadingIndicator;
class ZVideo;

class VideoView : public EntityView {
public:
    enum State : int {
        kNew = 0,
        kLoadRequested = 1,
        kShowingIndicator = 2,
        kShowingPlayIcon = 3,
        kFailed = 4,
    };
    enum Kind : int {
        kYoutube = 0,
        kVimeo = 1,
        kVideoFile = 2,
        kSound = 3,
        kOther = 4,
    };

    // The play icon in the resources.
    static constexpr const char* kPlayIconPicture = "images/youtubestyleplay.png";

    VideoView(std::shared_ptr<render::Scene> scene, ZVideo& video);
    ~VideoView() override;

    // Copies transform and alpha, and keeps the play icon on the thumbnail.
    void Update() override;
    bool UpdatesEveryFrame() const override { return true; }
    // Asks for the thumbnail and, for a local video, the file; only the
    // first call does anything.
    void Load(AssetManager& assets) override;
    bool HasAssets() const override { return true; }
    void LoadThumbnail(AssetManager& assets);
    // Asks for the video file, unless video downloads are switched off.
    void DownloadVideo(AssetManager& assets);

    int GetState() const { return state_; }
    int GetVideoKind() const { return kind_; }
    // The downloaded file's absolute path for a local video, the online id
    // for the others; empty until known.
    const std::string& GetVideoLocation() const { return location_; }
    render::ImageEntity* GetThumbnailEntity() const { return thumbnail_; }
    render::ImageEntity* GetPlayIconEntity() const { return playIcon_; }
    const LoadingIndicator* GetLoadingIndicator() const { return indicator_.get(); }

    // The kind of a document videoType.
    static int KindOf(const std::string& videoType);

private:
    void OnThumbnail(const AssetInfo& info, bool ok);
    void OnVideo(const AssetInfo& info, bool ok);
    void SetState(int state);
    void ShowLoadingIndicator();
    void ShowPlayIcon();
    void PlacePlayIcon();

    std::shared_ptr<render::Scene> scene_;
    ZVideo& video_;
    int state_ = kNew;
    int kind_ = kOther;
    std::string location_;
    render::ImageEntity* thumbnail_ = nullptr;
    render::ImageEntity* playIcon_ = nullptr;
    std::unique_ptr<LoadingIndicator> indicator_;
    bool thumbnailLoaded_ = false;
    bool videoAvailable_ = false;
    AssetRequest videoRequest_;
    AssetRequest thumbnailRequest_;
};

}  // namespace zavra::viewer
