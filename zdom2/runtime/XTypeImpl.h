#pragma once

// Mutable views: one live value of a session, bound to a record timeline and
// a time (Time::NOW for a live view, any other time for a frozen snapshot).
// Reads go to the record the timeline holds at the view's time; changes are
// generic patches, recorded as new head states at the session's next time.
// The session must outlive every view made over its timelines.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/Timeline.h"
#include "zdom2/runtime/XType.h"
#include "zdom2/runtime/XTypePatch.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

#include <functional>
#include <string>

namespace zdom2 {

// Turns a patch of a view (reported with the zdomId of the changed timeline
// and the time of the change) into the document's patch. May be empty.
using PatchCallback = std::function<shared_ptr<ZavraPatch>(int, Time, shared_ptr<const XTypePatch>)>;

class XTypeImpl {
public:
    // The zdomId of the view's timeline, in decimal.
    virtual std::string GetIdString() const = 0;
    // A Replace replaces the whole value (refused on a frozen view); other
    // kinds go to InternalApplyPatch, and a refusal there raises
    // "Invalid patch in <name>".
    virtual void ApplyPatch(shared_ptr<const XTypePatch> patch) = 0;
    // The same object seen as a generic value of its kind.
    virtual const XType* AsXType() const = 0;
    virtual ~XTypeImpl() = default;
    virtual std::string GetImplName() const = 0;
    // A view of the same class over the arguments.
    virtual shared_ptr<XTypeImpl> CreateView(Time time, const shared_ptr<RecordTimeline>& timeline,
                                             SessionImpl* session, const PatchCallback& callback) const = 0;
    // Every patch kind but Replace; false when the patch does not fit.
    virtual bool InternalApplyPatch(shared_ptr<const XTypePatch> patch) = 0;
    virtual XTypeTag GetTag() const = 0;
};

// The generic face of a view, sharing the view's count.
shared_ptr<const XType> FaceOf(const shared_ptr<XTypeImpl>& view);

// Replaces the value of the live view (time, timeline) by value: shared by
// every view kind. See XTypeImplBase::UpdateSelf.
void ReplaceViewValue(const XTypeImpl& view, Time time, const shared_ptr<RecordTimeline>& timeline,
                      SessionImpl* session, const PatchCallback& callback, const shared_ptr<const XType>& value);

// True when the timeline has a frame at t (at Time::NOW: an open last frame).
bool IsTimelineAlive(const RecordTimeline& timeline, Time t);

template <typename Impl, typename Iface>
class XTypeImplBase : public XTypeImpl, public Iface {
public:
    XTypeImplBase(XTypeTag tag, Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                  const PatchCallback& patchCallback)
        : tag(tag), time(time), timeline(timeline), session(session), patchCallback(patchCallback)
    {
    }

    std::string GetIdString() const override { return std::to_string(timeline->zdomId); }

    void ApplyPatch(shared_ptr<const XTypePatch> patch) override
    {
        if (!patch)
            throw std::invalid_argument("ApplyPatch: null patch");
        if (patch->GetKind() == XTypePatchKind::REPLACE) {
            UpdateSelf(static_cast<const XTypePatchReplace&>(*patch).pair->second);
            return;
        }
        if (!InternalApplyPatch(patch))
            throw std::runtime_error("Invalid patch in " + GetImplName());
    }

    const XType* AsXType() const override { return this; }

    shared_ptr<XTypeImpl> CreateView(Time at, const shared_ptr<RecordTimeline>& other, SessionImpl* s,
                                     const PatchCallback& callback) const override
    {
        return shared_ptr<XTypeImpl>(new Impl(at, other, s, callback));
    }

    bool InternalApplyPatch(shared_ptr<const XTypePatch>) override { return false; }

    XTypeTag GetTag() const override { return tag; }

    // Replaces the whole value of a live view at the session's next time;
    // frozen views read the old value for good. The new value is mirrored
    // before anything of the old one is closed, so a value that cannot be
    // taken leaves the old one readable.
    void UpdateSelf(const shared_ptr<const XType>& value)
    {
        if (time != Time::NOW)
            throw std::runtime_error("UpdateSelf() called on frozen XType");
        ReplaceViewValue(*this, time, timeline, session, patchCallback, value);
    }

    // Raises "<name> is dead" unless the timeline has a frame at the view's
    // time.
    void CheckAlive() const
    {
        if (!IsTimelineAlive(*timeline, time))
            throw std::runtime_error(GetImplName() + " is dead");
    }

    const XTypeTag tag;
    const Time time;
    const shared_ptr<RecordTimeline> timeline;
    SessionImpl* const session;
    const PatchCallback patchCallback;

protected:
    // The record at the view's time, held by a copy of the pointer.
    shared_ptr<XTypeRecord> Record() const { return timeline->Get(time); }
};

} // namespace zdom2
