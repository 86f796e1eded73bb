#pragma once
// What the portable engine needs from the operating system and the shell: web
// requests, opening links, media players, the clipboard and a few reports.
// The platform layer derives its host from this class, creates one at start-up
// and registers it as a service; engine code looks it up when it needs it
// (HostInterface::Get()) and drops the pointer afterwards.
//
// Threads: every call comes from the frame thread. Request callbacks run on the
// frame thread too: the host keeps finished requests until the engine's frame
// pump calls ProcessCompletedRequests.

#include <map>
#include <memory>
#include <string>

#include "foundation/MediaPlayer.h"
#include "foundation/Service.h"

namespace zavra {

struct HTTPRequest;

class HostInterface : public Service<HostInterface, false> {
public:
    ~HostInterface() override = default;

    // The renderer's frame-statistics report, by name.
    virtual void ReportStatistics(const std::string& name, const std::map<std::string, std::string>& values) = 0;
    // Performs the request asynchronously and calls its callback exactly once,
    // never during this call: from ProcessCompletedRequests, or when the host
    // shuts down with the request unfinished (a failure), on the thread that
    // destroys the host.
    virtual void SendHTTPRequest(const HTTPRequest& request) = 0;
    // Runs the callbacks of the requests finished so far, in the order they
    // finished, on the calling thread (the frame thread, once per update).
    // When a callback throws, the callbacks after it stay queued for the next
    // call and the exception passes on. A host that performs requests within
    // its own calls keeps nothing queued and has nothing to do here.
    virtual void ProcessCompletedRequests() {}
    // Opens the link outside the engine (the user's browser).
    virtual void OpenURL(const std::string& url) = 0;
    // 0 (empty) to 1 (full); reported with the frame statistics.
    virtual float GetBatteryLevel() = 0;
    // A short name of the device or platform.
    virtual const char* GetDeviceName() = 0;
    // A new player for a MediaType; empty when the host has none of that type.
    virtual std::unique_ptr<MediaPlayer> CreateMediaPlayer(int32_t mediaType) = 0;
    // The viewer's asset counts while a presentation loads.
    virtual void OnTotalDownloadsChanged(unsigned count) = 0;
    virtual void OnCompletedDownloadsChanged(unsigned count) = 0;
    // UTF-8 text of the system clipboard; empty when it holds none.
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual std::string GetClipboardText() = 0;
    virtual bool HasClipboardText() { return !GetClipboardText().empty(); }
};

}  // namespace zavra
