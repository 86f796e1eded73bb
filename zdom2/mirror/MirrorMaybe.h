#pragma once

// The mirror of optional values, live or data alike: an optional record
// over a new timeline of the element (MakeTimeline with the element's
// converter, so a new zdomId and one open frame from t) for Just, an
// optional record without element for Nothing (the session's one,
// MirrorNothing), which draws no zdomId. A
// session that only reads gets the element read and no record.
// The named converters (MirrorMaybeString, MirrorMaybeLogo, ...) are made
// with the optional classes.

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/mirror/MirrorArray.h"
#include "zdom2/mirror/MirrorLeaf.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

namespace zdom2 {

// FromJust gives a primitive by value and a record or sum-type element by
// pointer; the element converter takes the value either way.
// The converter is a MirrorFunction<E> or a plain function.
template <typename E, typename Interface, typename Converter>
shared_ptr<XTypeRecord> MirrorMaybe(SessionImpl& session, Time t, const Interface& value, Converter mirrorElement)
{
    if (!value.IsJust())
        return MirrorNothing(session);
    const auto just = value.FromJust();
    if (session.OnlyReads()) {
        MakeTimeline<E>(session, mirrorElement, t, detail::MirroredElement(just, "MirrorMaybe"));
        return nullptr;
    }
    return zdom2::make_shared_in<XMaybeRecord>(
        session.Blocks(), MakeTimeline<E>(session, mirrorElement, t, detail::MirroredElement(just, "MirrorMaybe")));
}

} // namespace zdom2
