#pragma once
// The platform host on Linux. Web requests go through libcurl on a transfer
// thread; finished requests wait in a queue until the frame thread calls
// ProcessCompletedRequests, which runs their callbacks once each, in the order
// the requests finished. No callback ever runs on the transfer thread, and
// none during SendHTTPRequest. Links open in the desktop's default
// handler. The clipboard is the desktop's, through SDL, while SDL's video
// subsystem runs, and a text kept in the process otherwise.
//
// Media players come from the host's player factory, wrapped for the engine
// (MediaPlayerImpl). Until the shell installs its own factory, the host's
// default one makes players with the host's mute switch, no window to show
// videos in, and reports delivered through the request queue (so they arrive
// on the frame thread with ProcessCompletedRequests).
// Players made by it report into the host, so they must not outlive it.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/HostInterface.h"
#include "platform/linux/CurlRequestSender.h"
#include "platform/linux/UrlOpener.h"
#include "platform/linux/ZVMediaPlayerFactory.h"
#include "platform/linux/ZVMuteController.h"
#include "platform/linux/ZVURLHandler.h"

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
    // Links go to `handler` instead while it is set (not owned; null
    // restores the host's own opener).
    void SetURLHandler(ZVURLHandler* handler);

    // Replaces the player factory; null leaves players empty.
    void SetMediaPlayerFactory(std::shared_ptr<ZVMediaPlayerFactory> factory);
    // The switch the default factory's sound players follow.
    ZVMuteController& DefaultMuteController() { return muteController_; }
    // Thumbnail downloads (into a private temporary folder) and page opening
    // for hosted-video players, bound to this host.
    HostedVideoHost HostedVideoServices();
    // Hands a call to the frame thread's next ProcessCompletedRequests.
    MediaDelivery FrameThreadDelivery();
    // Told each new value of the viewer's asset counts, on the frame thread,
    // inside the hook that reports it (a headless harness records the
    // loading with them). Null, the default, ignores the counts. Set it
    // before the engine runs.
    using DownloadCountListener = std::function<void(bool total, unsigned count)>;
    void SetDownloadCountListener(DownloadCountListener listener) { downloadCounts_ = std::move(listener); }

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
    ZVURLHandler* urlHandler_ = nullptr;

    std::string ThumbnailPath();

    ZVMuteController muteController_;
    std::shared_ptr<ZVMediaPlayerFactory> mediaFactory_;
    // Made on the first thumbnail download (private, 0700), removed with the host.
    std::string thumbnailFolder_;
    uint64_t thumbnailCount_ = 0;

    DownloadCountListener downloadCounts_;

    std::mutex clipboardMutex_;
    // Set when the last text could not go to the desktop's clipboard.
    bool clipboardInMemory_ = false;
    std::string clipboard_;
};

}  // namespace zavra::platform
