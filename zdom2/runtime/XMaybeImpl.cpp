/*
 * Gives access to the element of an optional value and routes patches into it. A change made
 * through the element's view returns through a callback that wraps it as a maybe-element patch; an
 * incoming patch goes the other way, unwrapped here and applied to the element.
 */
#include "zdom2/runtime/XMaybeImpl.h"

#include "zdom2/runtime/XTypeImplFactory.h"

#include <stdexcept>

namespace zdom2 {

XMaybeImpl::XMaybeImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                       const PatchCallback& callback)
    : XTypeImplBase(XTypeTag::MAYBE, time, timeline, session, callback)
{
}

shared_ptr<const XType> XMaybeImpl::GetElement() const
{
    return FaceOf(GetMutableElement());
}

shared_ptr<XTypeImpl> XMaybeImpl::GetMutableElement() const
{
    const shared_ptr<XTypeRecord> record = Record();
    if (record->GetTag() != XTypeTag::MAYBE)
        throw std::runtime_error("ImplHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE");
    const shared_ptr<RecordTimeline> element = static_cast<const XMaybeRecord&>(*record).element;
    if (!element)
        return nullptr;
    // The element's own zdomId and time travel on unchanged.
    const PatchCallback parent = patchCallback;
    // Captures a copy of the callback rather than this, so the element's view may outlive this
    // one. An empty callback throws only when a change is reported, not on reading.
    const PatchCallback onElement = [parent](int zdomId, Time t,
                                             shared_ptr<const XTypePatch> patch) -> shared_ptr<ZavraPatch> {
        if (!parent)
            throw std::bad_function_call();
        return parent(zdomId, t, shared_ptr<const XTypePatch>(new XTypePatchMaybeElem(patch)));
    };
    return XTypeImplFactory::Create(time, element, session, onElement);
}

bool XMaybeImpl::InternalApplyPatch(shared_ptr<const XTypePatch> patch)
{
    if (patch->GetKind() != XTypePatchKind::MAYBE_ELEM)
        return false;
    const shared_ptr<XTypeImpl> element = GetMutableElement();
    // Nothing has no element timeline that could record the change.
    if (!element)
        throw std::runtime_error("XTypePatchMaybeElem applied to XMaybe.Nothing");
    element->ApplyPatch(static_cast<const XTypePatchMaybeElem&>(*patch).patch);
    return true;
}

} // namespace zdom2
