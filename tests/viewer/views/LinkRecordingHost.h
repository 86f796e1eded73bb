#pragma once
// A host that records the addresses it is asked to open and does nothing
// else, for the tests of links in texts.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/HostInterface.h"

namespace zavra::viewer::test {

class LinkRecordingHost : public HostInterface {
public:
    void ReportStatistics(const std::string&, const std::map<std::string, std::string>&) override {}
    void SendHTTPRequest(const HTTPRequest&) override {}
    void OpenURL(const std::string& url) override { opened.push_back(url); }
    float GetBatteryLevel() override { return 1.0f; }
    const char* GetDeviceName() override { return "test"; }
    std::unique_ptr<MediaPlayer> CreateMediaPlayer(int32_t) override { return nullptr; }
    void OnTotalDownloadsChanged(unsigned) override {}
    void OnCompletedDownloadsChanged(unsigned) override {}
    void SetClipboardText(const std::string&) override {}
    std::string GetClipboardText() override { return {}; }

    std::vector<std::string> opened;
};

}  // namespace zavra::viewer::test
