#pragma once
// The platform host on Linux. Web requests go through libcurl on a transfer
// thread; their callbacks run once each on the host's callback thread, never
// on the transfer thread or the caller's. Links open in the desktop's default
// handler. The clipboard is the desktop's, through SDL, while SDL's video
// subsystem runs, and a text kept in the process otherwise.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/HostInterface.h"
#include "platform/linux/CurlRequestSender.h"
#include "platform/linux/UrlOpener.h"

namespace zavra::platform {

class LinuxHost final : public HostInterface {
public:
    static constexpr const char* kDeviceName = "linux";

    LinuxHost();
    // Abandons the requests still running (each still gets its failure
    // callback), runs the callbacks still queued, then ends the callback
    // thread.
    ~LinuxHost() override;

    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    void ReportStatistics(const std::string& name, const std::map<std::string, std::string>& values) override;
    void SendHTTPRequest(const HTTPRequest& request) override;
    void OpenURL(const std::string& url) override;
    float GetBatteryLevel() override;
    const char* GetDeviceName() override;
    std::unique_ptr<MediaPlayer> CreateMediaPlayer(int32_t mediaType) override;
    void OnTotalDownloadsChanged(unsigned count) override;
    void OnCompletedDownloadsChanged(unsigned count) override;
    void SetClipboardText(const std::string& text) override;
    std::string GetClipboardText() override;

    // Time-outs and size caps of later requests.
    void SetHttpClientOptions(const HttpClientOptions& options);
    // The program that opens links (xdg-open unless replaced).
    void SetUrlOpener(UrlOpener opener);

private:
    // Request callbacks run here, never on the caller's thread.
    void PostCallback(std::function<void()> call);
    void CallbackLoop();

    std::mutex callbackMutex_;
    std::condition_variable callbackReady_;
    std::deque<std::function<void()>> callbacks_;
    bool stopping_ = false;
    std::thread callbackThread_;
    // Made after the callback thread it delivers to, ended before it.
    std::unique_ptr<CurlRequestSender> sender_;

    std::mutex openerMutex_;
    UrlOpener opener_;

    std::mutex clipboardMutex_;
    // Set when the last text could not go to the desktop's clipboard.
    bool clipboardInMemory_ = false;
    std::string clipboard_;
};

}  // namespace zavra::platform
