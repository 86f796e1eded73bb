#pragma once
// Hands the current frame to another thread: a test harness asks for a
// screenshot and the camera state and blocks until the frame thread has
// written them at the end of a rendered frame.
//
// One request is served at a time; requests made while another waits are
// served after it, in the order they came. A requester is never left
// waiting for good: the frame thread answers every waiting request when the
// engine stops, and answers at once when no document is open and none is
// coming (an opening was tried and failed). A request from the frame thread
// itself, which could never be served, is refused at once.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/Path.h"

namespace zavra::viewer {

class SnapshotService {
public:
    enum class Result {
        Written,      // both files written (the state only when asked for)
        NoDocument,   // no document is open and none is on its way
        Stopped,      // the engine stopped before the request was served
        FrameThread,  // asked from the frame thread, which serves requests
    };

    // Writes the screenshot and, when the state path is not empty, the
    // camera state of the current frame.
    using Writer = std::function<void(const Path& screenshot, const Path& state)>;

    // Any thread but the frame thread; blocks until the request is answered.
    Result RequestSnapshot(const Path& screenshot, const Path& state);

    // Frame thread, after each rendered frame. `documentOpen`: a document is
    // open now; `documentExpected`: none is open yet but one may still come
    // (no opening has been tried).
    void Serve(bool documentOpen, bool documentExpected, const Writer& write);

    // Frame thread, when the engine stops: answers every waiting request
    // with Stopped, and every later one at once.
    void Stop();
    // Frame thread, when the engine starts the application again after a
    // Stop: requests wait for frames again.
    void Restart();

    // Whether a request waits.
    bool HasRequest() const;

private:
    struct Waiting {
        uint64_t ticket;
        Path screenshot;
        Path state;
    };

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<Waiting> waiting_;
    // Answers by ticket; a requester takes its own out.
    std::deque<std::pair<uint64_t, Result>> answers_;
    uint64_t nextTicket_ = 0;
    bool stopped_ = false;
    std::optional<std::thread::id> frameThread_;
};

}  // namespace zavra::viewer
