#pragma once

// Wraps the record that a mirror converter makes of a value in a new record
// timeline with one open frame. The timeline draws its zdomId after the
// converter has run, so ids come out in post-order: every timeline's id is
// larger than those of the timelines made inside its value. A session that
// only reads runs the converter and gets no timeline.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/Timeline.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

#include <functional>

namespace zdom2 {

template <typename T>
using MirrorFunction = std::function<shared_ptr<XTypeRecord>(SessionImpl&, Time, const T&)>;

// An empty converter throws std::bad_function_call before any id is drawn.
template <typename T, typename Converter>
shared_ptr<RecordTimeline> MakeTimeline(SessionImpl& session, const Converter& mirror, Time t, const T& value)
{
    if (!mirror)
        throw std::bad_function_call();
    const shared_ptr<XTypeRecord> record = mirror(session, t, value);
    if (session.OnlyReads())
        return nullptr;
    const int zdomId = session.NextZdomId();
    return zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, record, zdomId);
}

} // namespace zdom2
