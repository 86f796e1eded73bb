/*
 * Stands in for a web-hosted video with a still picture and a play button; pressing the button
 * hands the video's embed page to the host instead of decoding the video here. Load checks the id,
 * builds the page address and, where the service has a thumbnail address, asks the host to fetch
 * it. The fetch callback decodes the saved file and stores the picture under a mutex, from which
 * the view copies it when its serial has changed. Hiding closes the player.
 */
#include "platform/linux/ZVHostedVideoPlayer.h"

#include <algorithm>
#include <cctype>

#include "foundation/Log.h"
#include "platform/linux/MediaDecoder.h"

namespace zavra::platform {

namespace {

constexpr size_t kMaxVideoIdLength = 64;

// Only the first "%s" is filled: "video/%s?autoplay=1" with "42" gives "video/42?autoplay=1". A
// pattern without one comes back unchanged.
std::string WithId(const std::string& pattern, const std::string& id) {
    std::string result = pattern;
    const size_t hole = result.find("%s");
    if (hole != std::string::npos) result.replace(hole, 2, id);
    return result;
}

// The first frame of an image or video file as a picture.
bool DecodeThumbnail(const std::string& path, ZVPlayerView::Picture& picture) {
    MediaDecoder decoder;
    MediaDecoder::Options options;
    options.audio = false;
    options.video = true;
    std::string error;
    if (!decoder.Open(path, options, error)) return false;
    std::vector<float> unused;
    double time = 0.0;
    DecodedVideoFrame frame;
    if (decoder.Next(unused, time, frame) != MediaDecoder::Result::Video) return false;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.rgba = std::move(frame.rgba);
    ++picture.serial;
    return true;
}

}  // namespace

HostedVideoService HostedVideoService::YouTube() {
    return {"https://www.youtube.com/embed/%s?autoplay=1&fs=0", "https://img.youtube.com/vi/%s/hqdefault.jpg"};
}

HostedVideoService HostedVideoService::Vimeo() { return {"https://player.vimeo.com/video/%s?autoplay=1", ""}; }

bool IsSafeVideoId(const std::string& id) {
    // The character is taken as unsigned because std::isalnum is undefined for negative values
    // other than EOF. Excluding "/", "?", "&" and "%" keeps an id from altering the rest of the
    // address it is put into.
    return !id.empty() && id.size() <= kMaxVideoIdLength && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '_';
    });
}

struct ZVHostedVideoPlayer::Shared {
    std::mutex mutex;
    ZVPlayerView::Picture picture;
};

class ZVHostedVideoPlayer::PictureView final : public ZVPlayerView {
public:
    explicit PictureView(ZVHostedVideoPlayer& player) : player_(player) {}
    bool UpdatePicture(Picture& picture) const override {
        std::lock_guard lock(player_.shared_->mutex);
        const Picture& current = player_.shared_->picture;
        // Serial 0 means no thumbnail has arrived yet; an equal serial means the caller already
        // holds this picture, so the pixels are not copied again.
        if (current.serial == 0 || current.serial == picture.serial) return false;
        picture = current;
        return true;
    }
    bool HasPlayButton() const override { return !player_.page_.empty() && !player_.closed_; }
    void PressPlayButton() override {
        if (HasPlayButton() && player_.host_.openPage) player_.host_.openPage(player_.page_);
    }

private:
    ZVHostedVideoPlayer& player_;
};

ZVHostedVideoPlayer::ZVHostedVideoPlayer(HostedVideoService service, HostedVideoHost host,
                                         ZVVisibleMediaPlayerDelegate* delegate)
    : service_(std::move(service)),
      host_(std::move(host)),
      shared_(std::make_shared<Shared>()),
      view_(std::make_unique<PictureView>(*this)) {
    SetDelegate(delegate);
}

ZVHostedVideoPlayer::~ZVHostedVideoPlayer() = default;

ZVPlayerView& ZVHostedVideoPlayer::View() { return *view_; }

void ZVHostedVideoPlayer::Load(const std::string& id) {
    if (closed_) return;
    if (!IsSafeVideoId(id)) {
        Log(kLogError, kLogTagCore, StringFormat("ZVHostedVideoPlayer::Load: refused video id '%s'", id));
        page_.clear();
        return;
    }
    page_ = WithId(service_.embedAddress, id);
    // The page is already set, so the play button works without a thumbnail.
    if (service_.thumbnailAddress.empty() || !host_.fetch) return;
    // A weak reference lets a fetch finish after the player is destroyed: the lock then yields
    // null and the result is dropped.
    std::weak_ptr<Shared> weak = shared_;
    host_.fetch(WithId(service_.thumbnailAddress, id), [weak](const std::string& savedPath) {
        auto shared = weak.lock();
        if (!shared || savedPath.empty()) return;
        ZVPlayerView::Picture picture;
        if (!DecodeThumbnail(savedPath, picture)) {
            Log(kLogWarn, kLogTagCore, StringFormat("ZVHostedVideoPlayer: cannot read thumbnail '%s'", savedPath));
            return;
        }
        std::lock_guard lock(shared->mutex);
        // Adding the stored serial keeps it rising: a new picture at 1 over a stored 3 becomes 4,
        // which the view sees as a change.
        picture.serial += shared->picture.serial;
        shared->picture = std::move(picture);
    });
}

void ZVHostedVideoPlayer::Hide() {
    ZVVisibleMediaPlayer::Hide();
    // From here Load returns at once and the play button is gone, even with a page set.
    closed_ = true;
}

}  // namespace zavra::platform
