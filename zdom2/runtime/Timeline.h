#pragma once

// The history of one value slot over session time: frames in time order,
// each holding one immutable value for a half-open range [start, end) of
// times (end -1 while open). Frames are contiguous; only the last can be
// open; a closed last frame freezes the timeline for good.
//
// Get returns a reference into the frame list, whose later frames move when
// a frame is appended: callers that keep a value across a change copy the
// pointer.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/session/SessionImpl.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zdom2 {

// The frames of one timeline. Most slots of a document never change, so the
// first frame lives inside the timeline and only the frames of a changed
// slot take memory of their own: a session holds one timeline per value,
// and an allocation per timeline was a large part of opening and closing a
// document.
template <typename Frame>
class FrameList {
public:
    explicit FrameList(Frame first) : first_(std::move(first)) {}

    size_t size() const { return 1 + rest_.size(); }
    Frame& operator[](size_t i) { return i == 0 ? first_ : rest_[i - 1]; }
    const Frame& operator[](size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
    Frame& front() { return first_; }
    const Frame& front() const { return first_; }
    Frame& back() { return rest_.empty() ? first_ : rest_.back(); }
    const Frame& back() const { return rest_.empty() ? first_ : rest_.back(); }
    // Room for n frames in all, so that the next appends cannot throw.
    void reserve(size_t n) { rest_.reserve(n > 0 ? n - 1 : 0); }
    void push_back(Frame frame) { rest_.push_back(std::move(frame)); }

private:
    Frame first_;
    std::vector<Frame> rest_;
};

class XTypeRecord;
class NonVanillaFields;

template <typename T>
class Timeline {
public:
    struct Frame {
        T value;
        Time start;
        Time end; // Time::NOW while open
    };

    // One open frame {value, start, open}.
    Timeline(Time start, const T& value, int zdomId) : zdomId(zdomId), frames(Frame{value, start, Time::NOW}) {}

    // The value active at t, or the open last frame's at Time::NOW.
    const T& Get(Time t) const
    {
        if (t == Time::NOW) {
            const Frame& last = frames.back();
            if (last.end != Time::NOW)
                throw std::runtime_error(
                    "Queried time was Time::NOW, but object is not alive there. Last active time was " +
                    (last.end - 1).ToString());
            return last.value;
        }
        const int n = static_cast<int>(frames.size());
        return Search(t, 0, n / 2, n);
    }

    // Bisection over [lo, hi) probing mid; see Get.
    const T& Search(Time t, int lo, int mid, int hi) const
    {
        const int last = static_cast<int>(frames.size()) - 1;
        for (;;) {
            const Frame& f = frames[static_cast<size_t>(mid)];
            int next;
            if (t < f.start) {
                if (mid == 0)
                    throw std::runtime_error("Timeline is not active at queried time. First active time: " +
                                             frames.front().start.ToString() + ", however queried time is " +
                                             t.ToString());
                next = (lo + mid) / 2;
                hi = mid;
            } else if (f.end == Time::NOW || t < f.end) {
                return f.value;
            } else {
                if (mid == last)
                    throw std::runtime_error("Timeline is closed at queried time. Last active time: " +
                                             (frames.back().end - 1).ToString() + ", however queried time is " +
                                             t.ToString());
                next = (mid + hi) / 2;
                lo = mid;
            }
            // Only frames that break contiguity could stall the bisection.
            if (next == mid)
                throw std::logic_error("Timeline::Search: frames are not contiguous");
            mid = next;
        }
    }

    // Ends the slot's life at t; t equal to the last start leaves an empty
    // frame that no read reaches.
    void Close(Time t)
    {
        Frame& last = frames.back();
        if (last.end != Time::NOW)
            throw std::runtime_error("Tried to close timeline at " + t.ToString() +
                                     ", however it was already closed at " + last.end.ToString());
        if (t < last.start)
            throw std::runtime_error("Tried to close timeline at " + t.ToString() +
                                     ", however last frame started at " + last.start.ToString());
        last.end = t;
    }

    bool IsFrozen() const { return frames.back().end != Time::NOW; }

    // Identity of the slot and of the live object whose value it holds.
    const int zdomId;
    // Never empty. Changed only by Close, NewHeadState and TransientStage.
    FrameList<Frame> frames;
};

using RecordTimeline = Timeline<shared_ptr<XTypeRecord>>;
using NonVanillaFieldsTimeline = Timeline<shared_ptr<NonVanillaFields>>;

// Records value as the slot's value from the session's next time on and
// advances the session clock (flushing pending stages first). Refuses a
// frozen timeline and one whose open frame starts after the session time
// (a staged timeline among them); a refusal changes nothing.
template <typename T>
void NewHeadState(SessionImpl* session, Timeline<T>& timeline, const T& value, const ChangePatchFunction& onChange)
{
    if (session == nullptr)
        throw std::invalid_argument("NewHeadState: null session");
    const auto& last = timeline.frames.back();
    if (last.end != Time::NOW)
        throw std::runtime_error("NewHeadState() called with frozen timeline");
    if (last.start > session->GetTime())
        throw std::runtime_error("NewHeadState() called with out of sync timeline");
    session->CheckClockRoom();
    // value may refer into this very frame list; the append below moves it.
    T kept = value;
    timeline.frames.reserve(timeline.frames.size() + 1);

    session->FlushTransientStages();
    const Time t1 = session->Advance();
    timeline.Close(t1);
    timeline.frames.push_back({std::move(kept), t1, Time::NOW});
    session->OnNewHeadState(t1 - 1, onChange);
}

// Stages value at the session time + 1 without moving the clock: reads at
// Time::NOW see it at once, reads at the session time still see the
// committed value. Staging again before the flush replaces the staged value.
void TransientStage(SessionImpl* session, RecordTimeline& timeline, const shared_ptr<XTypeRecord>& value,
                    const ChangePatchFunction& onChange);

} // namespace zdom2
