#include "platform/linux/LinuxHost.h"

#include <SDL.h>

#include <utility>

#include "foundation/HTTPRequest.h"
#include "foundation/Log.h"

namespace zavra::platform {

namespace {

bool SdlClipboardAvailable() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace

LinuxHost::LinuxHost()
    : callbackThread_([this] { CallbackLoop(); }),
      sender_(std::make_unique<CurlRequestSender>([this](std::function<void()> call) { PostCallback(std::move(call)); })) {}

LinuxHost::~LinuxHost() {
    sender_.reset();
    {
        std::lock_guard lock(callbackMutex_);
        stopping_ = true;
    }
    callbackReady_.notify_all();
    callbackThread_.join();
}

void LinuxHost::ReportStatistics(const std::string& /*name*/, const std::map<std::string, std::string>& /*values*/) {
    // Frame statistics are not collected on this platform.
}

void LinuxHost::SendHTTPRequest(const HTTPRequest& request) { sender_->Send(request); }

void LinuxHost::OpenURL(const std::string& url) {
    std::lock_guard lock(openerMutex_);
    opener_.Open(url);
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

std::unique_ptr<MediaPlayer> LinuxHost::CreateMediaPlayer(int32_t /*mediaType*/) {
    return nullptr;
}

void LinuxHost::OnTotalDownloadsChanged(unsigned /*count*/) {}

void LinuxHost::OnCompletedDownloadsChanged(unsigned /*count*/) {}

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

void LinuxHost::PostCallback(std::function<void()> call) {
    {
        std::lock_guard lock(callbackMutex_);
        callbacks_.push_back(std::move(call));
    }
    callbackReady_.notify_one();
}

void LinuxHost::CallbackLoop() {
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock lock(callbackMutex_);
            callbackReady_.wait(lock, [this] { return stopping_ || !callbacks_.empty(); });
            if (callbacks_.empty()) {
                return;
            }
            call = std::move(callbacks_.front());
            callbacks_.pop_front();
        }
        try {
            call();
        } catch (const std::exception& e) {
            Log(kLogError, kLogTagCore, StringFormat("LinuxHost: request callback failed: %s", e.what()));
        } catch (...) {
            Log(kLogError, kLogTagCore, "LinuxHost: request callback failed with an unknown exception");
        }
    }
}

}  // namespace zavra::platform
