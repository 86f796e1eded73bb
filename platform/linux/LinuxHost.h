#pragma once
// The platform host on Linux. Web requests and opening links are not served
// yet: both fail cleanly (a request's callback still runs once, on the host's
// own thread, with status 500). The clipboard is the desktop's, through SDL,
// while SDL's video subsystem runs, and a text kept in the process otherwise.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/HostInterface.h"

namespace zavra::platform {

class LinuxHost final : public HostInterface {
public:
    static constexpr const char* kDeviceName = "linux";

    LinuxHost();
    // Runs the callbacks still queued, then ends the callback thread.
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

private:
    // Request callbacks run here, never on the caller's thread.
    void PostCallback(std::function<void()> call);
    void CallbackLoop();

    std::mutex callbackMutex_;
    std::condition_variable callbackReady_;
    std::deque<std::function<void()>> callbacks_;
    bool stopping_ = false;
    std::thread callbackThread_;

    std::mutex clipboardMutex_;
    // Set when the last text could not go to the desktop's clipboard.
    bool clipboardInMemory_ = false;
    std::string clipboard_;
};

}  // namespace zavra::platform
