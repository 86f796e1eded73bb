#pragma once
// How the opening of the last document went: the moments at which loading
// reached its milestones and one sample per rendered frame (frame interval,
// camera, viewport, path position, loading status), up to a fixed number of
// frames. The viewer application owns one, restarts it for every document it
// opens, feeds it from its update, render and loading-status code and writes
// it as JSON on request.
//
// Threads: the frame thread only. Adding a frame copies one fixed-size
// record into room reserved by Start, so sampling allocates nothing.
// Failures: a write that does not reach the file is logged and reported by
// the result; nothing throws.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/navigation/Camera.h"
#include "viewer/navigation/PathPosition.h"

namespace Json {
class Value;
}

namespace zavra {
class Path;
}

namespace zavra::viewer {

class PerformanceLog {
public:
    // The milestones, by the code the application records them with.
    enum EventCode : int {
        kLoadDocument = 0,     // a document is about to be opened
        kDocumentLoaded = 1,   // the viewer's open call has returned
        kDocumentShown = 2,    // the second update after the opening
        kAssetsLoaded = 3,     // loading status 3 (processing)
        kAssetsProcessed = 4,  // loading status 4 (loaded)
    };

    struct Event {
        int code = 0;
        double time = 0.0;  // wall-clock milliseconds since the Unix epoch
    };

    struct Frame {
        float frameTime = 0.0f;  // ms between the ends of the last two frames
        Camera camera;
        IntRect viewport{0, 0, 0, 0};
        PathPosition position;
        int loadingStatus = 0;
    };

    // The application keeps one minute of frames at 60 frames a second.
    static constexpr int kDefaultMaxFrames = 3600;

    // The name an event code has in the file; empty for codes outside the
    // table.
    static const char* EventName(int code);

    // Forgets everything recorded so far and starts over for the document;
    // a negative maximum keeps no frames.
    void Start(const std::string& documentId, int maxFrames);
    // Records the code at the current wall-clock time. A code outside the
    // table is refused with a warning: the file could not name it.
    void AddEvent(int code);
    // Keeps a copy while fewer than the maximum are stored; later frames are
    // dropped.
    void AddFrame(const Frame& frame);

    const std::string& GetDocumentId() const { return documentId_; }
    const std::vector<Event>& GetEvents() const { return events_; }
    const std::vector<Frame>& GetFrames() const { return frames_; }
    int GetMaxFrames() const { return maxFrames_; }

    // The log as the file holds it: "version", "oid", "events" (null while
    // there are none) and "frames".
    Json::Value ToJson() const;
    // Writes ToJson with the styled writer through the file system. Logs
    // the resolved path at INFO on success and at WARN when the text did
    // not reach the file (no file is left then); returns whether it did.
    bool WriteJSON(const Path& file) const;

private:
    std::string documentId_;
    std::vector<Event> events_;
    std::vector<Frame> frames_;
    int maxFrames_ = 0;
};

}  // namespace zavra::viewer
