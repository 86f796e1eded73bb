#include "platform/linux/LinuxHost.h"

#include <SDL.h>

#include <stdlib.h>

#include <filesystem>
#include <utility>

#include "foundation/HTTPRequest.h"
#include "foundation/Log.h"
#include "platform/linux/DisplayLoss.h"
#include "platform/linux/MediaPlayerImpl.h"

namespace zavra::platform {

namespace {

bool SdlClipboardAvailable() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace

LinuxHost::LinuxHost()
    : sender_(std::make_unique<CurlRequestSender>(
          [this](std::function<void()> call) { QueueCompleted(std::move(call)); })) {
    LinuxMediaPlayerFactory::Wiring wiring;
    wiring.muteController = &muteController_;
    wiring.deliver = FrameThreadDelivery();
    wiring.hosted = HostedVideoServices();
    mediaFactory_ = std::make_shared<LinuxMediaPlayerFactory>(std::move(wiring));
}

LinuxHost::~LinuxHost() {
    // Ending the sender queues a failure for every request it abandons.
    sender_.reset();
    // Nobody drains after this: every callback still owed runs here, and one
    // that throws must not cost the others theirs.
    for (;;) {
        try {
            ProcessCompletedRequests();
            break;
        } catch (const std::exception& e) {
            Log(kLogError, kLogTagCore, StringFormat("LinuxHost: request callback failed: %s", e.what()));
        } catch (...) {
            Log(kLogError, kLogTagCore, "LinuxHost: request callback failed with an unknown exception");
        }
    }
    if (!thumbnailFolder_.empty()) {
        ForgetFolderOnDisplayLoss(thumbnailFolder_);
        std::error_code ignored;
        std::filesystem::remove_all(thumbnailFolder_, ignored);
    }
}

void LinuxHost::ReportStatistics(const std::string& /*name*/, const std::map<std::string, std::string>& /*values*/) {
    // Frame statistics are not collected on this platform.
}

void LinuxHost::SendHTTPRequest(const HTTPRequest& request) { sender_->Send(request); }

void LinuxHost::OpenURL(const std::string& url) {
    ZVURLHandler* handler = nullptr;
    {
        std::lock_guard lock(openerMutex_);
        handler = urlHandler_;
        if (handler == nullptr) {
            opener_.Open(url);
            return;
        }
    }
    // Outside the lock: the handler may set another handler.
    handler->OpenURL(url);
}

void LinuxHost::SetURLHandler(ZVURLHandler* handler) {
    std::lock_guard lock(openerMutex_);
    urlHandler_ = handler;
}

void LinuxHost::SetHttpClientOptions(const HttpClientOptions& options) { sender_->SetOptions(options); }

void LinuxHost::SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(openerMutex_);
    opener_ = std::move(opener);
}

float LinuxHost::GetBatteryLevel() {
    return 1.0f;
}

const char* LinuxHost::GetDeviceName() {
    return kDeviceName;
}

std::unique_ptr<MediaPlayer> LinuxHost::CreateMediaPlayer(int32_t mediaType) {
    std::unique_ptr<ZVMediaPlayer> player;
    if (mediaFactory_) player = mediaFactory_->CreateMediaPlayer(PlayerKindForMediaType(mediaType));
    // An unknown type still gets a wrapper: callers that test for null get a
    // player that never plays.
    return std::make_unique<MediaPlayerImpl>(mediaType, std::move(player));
}

void LinuxHost::SetMediaPlayerFactory(std::shared_ptr<ZVMediaPlayerFactory> factory) {
    mediaFactory_ = std::move(factory);
}

MediaDelivery LinuxHost::FrameThreadDelivery() {
    return [this](std::function<void()> call) { QueueCompleted(std::move(call)); };
}

HostedVideoHost LinuxHost::HostedVideoServices() {
    HostedVideoHost services;
    services.openPage = [this](const std::string& url) {
        std::lock_guard lock(openerMutex_);
        return opener_.Open(url);
    };
    services.fetch = [this](const std::string& url, std::function<void(const std::string&)> done) {
        const std::string path = ThumbnailPath();
        if (path.empty()) {
            done(std::string());
            return;
        }
        SendHTTPRequest(HTTPRequest(url, HTTPRequest::GET, {}, {}, path, [done](const HTTPResponse& response) {
            done(response.status == 200 ? response.filePath : std::string());
        }));
    };
    return services;
}

std::string LinuxHost::ThumbnailPath() {
    if (thumbnailFolder_.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavra-thumbnails-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Log(kLogError, kLogTagCore, "LinuxHost: cannot make a folder for video thumbnails");
            return std::string();
        }
        thumbnailFolder_ = pattern;
        RemoveFolderOnDisplayLoss(thumbnailFolder_);
    }
    return thumbnailFolder_ + "/thumbnail-" + std::to_string(++thumbnailCount_);
}

void LinuxHost::OnTotalDownloadsChanged(unsigned count) {
    if (downloadCounts_) downloadCounts_(true, count);
}

void LinuxHost::OnCompletedDownloadsChanged(unsigned count) {
    if (downloadCounts_) downloadCounts_(false, count);
}

void LinuxHost::SetClipboardText(const std::string& text) {
    std::lock_guard lock(clipboardMutex_);
    if (SdlClipboardAvailable()) {
        if (SDL_SetClipboardText(text.c_str()) == 0) {
            clipboardInMemory_ = false;
            return;
        }
        Log(kLogWarn, kLogTagCore, StringFormat("LinuxHost::SetClipboardText: %s", SDL_GetError()));
    }
    clipboard_ = text;
    clipboardInMemory_ = true;
}

std::string LinuxHost::GetClipboardText() {
    std::lock_guard lock(clipboardMutex_);
    if (clipboardInMemory_ || !SdlClipboardAvailable()) {
        return clipboard_;
    }
    if (!SDL_HasClipboardText()) {
        return std::string();
    }
    char* text = SDL_GetClipboardText();
    std::string result = text != nullptr ? text : "";
    SDL_free(text);
    return result;
}

void LinuxHost::QueueCompleted(std::function<void()> call) {
    std::lock_guard lock(completedMutex_);
    completed_.push_back(std::move(call));
}

void LinuxHost::ProcessCompletedRequests() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(completedMutex_);
        if (completed_.empty()) {
            return;
        }
        // Requests finishing while the callbacks run wait for the next call;
        // the lock is not held, so a callback may send new requests.
        batch.swap(completed_);
    }
    while (!batch.empty()) {
        std::function<void()> call = std::move(batch.front());
        batch.pop_front();
        try {
            call();
        } catch (...) {
            // The throwing callback has had its one call; the ones after it
            // go back to the front of the queue for the next call instead of
            // being lost with this batch.
            std::lock_guard lock(completedMutex_);
            completed_.insert(completed_.begin(), std::make_move_iterator(batch.begin()),
                              std::make_move_iterator(batch.end()));
            throw;
        }
    }
}

}  // namespace zavra::platform
