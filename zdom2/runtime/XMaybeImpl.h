#pragma once

// The view of an optional value. Whether it holds an element changes only
// with a Replace of the whole value; a change inside the element is recorded
// on the element's own timeline.

#include "zdom2/runtime/XTypeImpl.h"

namespace zdom2 {

class XMaybeImpl : public XTypeImplBase<XMaybeImpl, XMaybe> {
public:
    XMaybeImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
               const PatchCallback& callback);

    std::string GetImplName() const override { return "XMaybeImpl"; }
    // Null for nothing.
    shared_ptr<const XType> GetElement() const override;
    shared_ptr<XTypeImpl> GetMutableElement() const;
    bool InternalApplyPatch(shared_ptr<const XTypePatch> patch) override;
};

} // namespace zdom2
