#pragma once

// The document session's clock: the current time, the pending transient
// stages, the zdomId counter and the ids it generates. Timelines record
// their changes through it (NewHeadState and TransientStage in
// zdom2/runtime/Timeline.h). A session built with the default constructor
// holds no document; the document-holding session builds on this core.
//
// Used from the one thread that owns the document model; nothing is locked.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zdom2 {

class ZavraPatch;
class XTypeRecord;
template <typename T>
class Timeline;

// Builds the document patch that describes one recorded change. The session
// keeps or drops these; nothing in the model invokes them.
using ChangePatchFunction = std::function<shared_ptr<ZavraPatch>()>;

class SessionImpl {
public:
    // Clock at 0, zdomId counter at 0, no stage pending; the id generator is
    // seeded from the system's entropy source.
    SessionImpl();
    virtual ~SessionImpl();

    SessionImpl(const SessionImpl&) = delete;
    SessionImpl& operator=(const SessionImpl&) = delete;

    Time GetTime() const { return time_; }
    // Where the next NewHeadState lands: time + 1, or time + 2 while a
    // transient stage is pending (time + 1 belongs to the staged values).
    Time GetNextTime() const { return HasTransientStages() ? time_ + 2 : time_ + 1; }
    bool HasTransientStages() const { return !transientStages_.empty(); }
    // Pending stages by timeline zdomId, for inspection.
    const std::map<int, ChangePatchFunction>& GetTransientStages() const { return transientStages_; }

    // Commits every staged frame: drops the pending callbacks uninvoked and
    // moves the clock onto the staged time. Nothing happens when none is
    // pending. Cannot fail.
    void FlushTransientStages() noexcept;

    // The counter's value, then increments it. Throws std::overflow_error
    // rather than hand out a number twice.
    int NextZdomId();

    // Called by NewHeadState after it appended a frame, with the new time
    // minus one. Keeps nothing and invokes nothing.
    virtual void OnNewHeadState(Time before, const ChangePatchFunction& onChange);

    // A new random id: eight values in [0, 2^31 - 1], each written as at
    // least four lowercase hexadecimal digits, concatenated.
    std::string GenerateId();
    // The id text of eight drawn values (exposed for its format).
    static std::string FormatId(const std::vector<uint32_t>& values);

private:
    template <typename T>
    friend void NewHeadState(SessionImpl* session, Timeline<T>& timeline, const T& value,
                             const ChangePatchFunction& onChange);
    friend void TransientStage(SessionImpl* session, Timeline<shared_ptr<XTypeRecord>>& timeline,
                               const shared_ptr<XTypeRecord>& value, const ChangePatchFunction& onChange);

    // Throws std::overflow_error when the clock has no room left for one
    // more change (a flush and an advance).
    void CheckClockRoom() const;
    Time Advance() { time_ = time_ + 1; return time_; }

    Time time_{0};
    int zdomIdCounter_ = 0;
    std::map<int, ChangePatchFunction> transientStages_;
    std::mt19937 idGenerator_;
};

} // namespace zdom2
