/*
 * Chooses a view class by the kind of the record that a timeline holds at the given time, then
 * builds that view over the same timeline. The record serves only to make the choice: the view
 * receives the time and the timeline, and finds its record through them. The class is fixed from
 * then on, so if a live view's timeline later takes a record of another kind, a fresh call is
 * needed to get a matching view.
 */
#include "zdom2/runtime/XTypeImplFactory.h"

#include "zdom2/runtime/XArrayImpl.h"
#include "zdom2/runtime/XEnumImpl.h"
#include "zdom2/runtime/XLeafImpl.h"
#include "zdom2/runtime/XMaybeImpl.h"
#include "zdom2/runtime/XProductImpl.h"

#include <stdexcept>

namespace zdom2 {

namespace {

// View passes its own tag to its base, so each class named in the switch must belong to the kind
// of its case; nothing here compares the two.
template <typename View>
shared_ptr<XTypeImpl> Make(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                           const PatchCallback& callback)
{
    return shared_ptr<XTypeImpl>(new View(time, timeline, session, callback));
}

} // namespace

shared_ptr<XTypeImpl> XTypeImplFactory::Create(Time time, const shared_ptr<RecordTimeline>& timeline,
                                               SessionImpl* session, const PatchCallback& callback)
{
    if (!timeline)
        throw std::invalid_argument("XTypeImplFactory.Create: null timeline");
    // A lookup that fails throws here, before a view exists. The copied pointer keeps the record
    // alive while its tag is read.
    const shared_ptr<XTypeRecord> record = timeline->Get(time);
    const XTypeTag tag = record->GetTag();
    // There is no default label, so a compiler that checks enum switches can report a kind missing
    // here. A value outside the enumerators falls through to the throw below.
    switch (tag) {
    case XTypeTag::RECORD:
        return Make<XProductImpl>(time, timeline, session, callback);
    case XTypeTag::CONSTRUCTOR:
        return Make<XConstructorImpl>(time, timeline, session, callback);
    case XTypeTag::ENUM:
        return Make<XEnumImpl>(time, timeline, session, callback);
    case XTypeTag::ARRAY:
        return Make<XArrayImpl>(time, timeline, session, callback);
    case XTypeTag::MAYBE:
        return Make<XMaybeImpl>(time, timeline, session, callback);
    case XTypeTag::REF:
        return Make<XRefImpl>(time, timeline, session, callback);
    case XTypeTag::BOOL:
        return Make<XBoolImpl>(time, timeline, session, callback);
    case XTypeTag::COLOR:
        return Make<XColorImpl>(time, timeline, session, callback);
    case XTypeTag::DOUBLE:
        return Make<XDoubleImpl>(time, timeline, session, callback);
    case XTypeTag::INT:
        return Make<XIntImpl>(time, timeline, session, callback);
    case XTypeTag::RECTANGLE:
        return Make<XRectangleImpl>(time, timeline, session, callback);
    case XTypeTag::STRING:
        return Make<XStringImpl>(time, timeline, session, callback);
    case XTypeTag::TOKEN:
        return Make<XTokenImpl>(time, timeline, session, callback);
    case XTypeTag::TEXT:
        return Make<XTextImpl>(time, timeline, session, callback);
    case XTypeTag::TRANSFORM2D:
        return Make<XTransform2DImpl>(time, timeline, session, callback);
    case XTypeTag::SIMPLESELECTOR:
        return Make<XSimpleSelectorImpl>(time, timeline, session, callback);
    case XTypeTag::POINT:
        return Make<XPointImpl>(time, timeline, session, callback);
    }
    throw std::runtime_error("XTypeImplFactory.Create: Illegal XTypeTag");
}

} // namespace zdom2
