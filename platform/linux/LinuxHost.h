#pragma once
// The platform host on Linux. Web requests go through libcurl on a transfer
// thread; finished requests wait in a queue until the frame thread calls
// ProcessCompletedRequests, which runs their callbacks once each, in the order
// the requests finished. No callback ever runs on the transfer thread, and
// none during SendHTTPRequest. Links open in the desktop's default
// handler. The clipboard is the desktop's, through SDL, while SDL's video
// subsystem runs, and a text kept in the process otherwise.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/HostInterface.h"
#include "platform/linux/CurlRequestSender.h"
#include "platform/linux/UrlOpener.h"

namespace zavra::platform {

class LinuxHost final : public HostInterface {
public:
    static constexpr const char* kDeviceName = "linux";

    LinuxHost();
    // Abandons the requests still running and runs, on the destroying thread,
    // every callback still owed: the queued ones and one failure callback per
    // abandoned request. Exceptions from them are logged, not raised.
    ~LinuxHost() override;

    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    void ReportStatistics(const std::string& name, const std::map<std::string, std::string>& values) override;
    void SendHTTPRequest(const HTTPRequest& request) override;
    void ProcessCompletedRequests() override;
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
    // Called on the transfer thread: keeps the finished request's callback
    // for the next ProcessCompletedRequests.
    void QueueCompleted(std::function<void()> call);

    std::mutex completedMutex_;
    // Callbacks of finished requests, in the order the requests finished.
    std::deque<std::function<void()>> completed_;
    // Made after the queue it delivers to, ended before it.
    std::unique_ptr<CurlRequestSender> sender_;

    std::mutex openerMutex_;
    UrlOpener opener_;

    std::mutex clipboardMutex_;
    // Set when the last text could not go to the desktop's clipboard.
    bool clipboardInMemory_ = false;
    std::string clipboard_;
};

}  // namespace zavra::platform
