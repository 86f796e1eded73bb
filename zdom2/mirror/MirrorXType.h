#pragma once

// The mirror of generic values: turns a value of any of the seventeen kinds
// into its session record at a time, every field, element and optional value
// in a timeline of its own. Records and constructors keep all their fields
// as extension fields; the fields of the default tables that a value lacks
// become phantom fields holding their defaults.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XType.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

#include <functional>

namespace zdom2 {

// How deeply values may nest; deeper values are refused with a runtime
// error before they can exhaust the stack.
constexpr int kMaxMirrorDepth = 256;

// Throws std::runtime_error "Invalid tag in MirrorXType" for a tag outside
// the seventeen kinds, std::invalid_argument for a null value or a value
// whose parts are missing, and std::runtime_error for a value nested deeper
// than kMaxMirrorDepth. zdomIds drawn before a failure stay used.
shared_ptr<XTypeRecord> MirrorXType(SessionImpl& session, Time t, shared_ptr<const XType> value);

// A new timeline over the value's record: MakeTimeline with MirrorXType.
shared_ptr<RecordTimeline> MakeXTypeTimeline(SessionImpl& session, Time t, const shared_ptr<const XType>& value);

} // namespace zdom2
