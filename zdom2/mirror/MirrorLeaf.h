#pragma once

// Mirror converters of the leaf values: one new session record holding a
// copy of the value (for a flag, the session's one record of that value,
// shared: records never change once made). They end the mirror's recursion: no timeline is made,
// no zdomId drawn, and the time is not read; a session that only reads
// gets no record. Each has the shape every mirror converter has, so
// MakeTimeline takes it as it is.

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "text/Text.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/mirror/MirrorEnumerations.h"
#include "zdom2/session/SchemaEnumerations.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/SimpleSelector.h"

#include <glm/vec2.hpp>

#include <string>

namespace zdom2 {

shared_ptr<XTypeRecord> MirrorBool(SessionImpl& session, Time t, const bool& value);
shared_ptr<XTypeRecord> MirrorInt(SessionImpl& session, Time t, const int& value);
shared_ptr<XTypeRecord> MirrorDouble(SessionImpl& session, Time t, const double& value);
shared_ptr<XTypeRecord> MirrorColor(SessionImpl& session, Time t, const zavra::Color& value);
shared_ptr<XTypeRecord> MirrorRectangle(SessionImpl& session, Time t, const zavra::Rectangle& value);
shared_ptr<XTypeRecord> MirrorTransform2D(SessionImpl& session, Time t, const zavra::Transform2D& value);
shared_ptr<XTypeRecord> MirrorPoint(SessionImpl& session, Time t, const glm::dvec2& value);
// The three string kinds differ only in the record they make: which one a
// field takes is the schema's choice.
shared_ptr<XTypeRecord> MirrorString(SessionImpl& session, Time t, const std::string& value);
shared_ptr<XTypeRecord> MirrorToken(SessionImpl& session, Time t, const std::string& value);
// value is the referenced object's id.
shared_ptr<XTypeRecord> MirrorRef(SessionImpl& session, Time t, const std::string& value);
shared_ptr<XTypeRecord> MirrorText(SessionImpl& session, Time t, const zavra::Text& value);
// MirrorText of a text that is not needed any more: moved into the record.
shared_ptr<XTypeRecord> MirrorMovedText(SessionImpl& session, zavra::Text&& value);
shared_ptr<XTypeRecord> MirrorSimpleSelector(SessionImpl& session, Time t, const SimpleSelector& value);

// A string converter that takes a string not needed any more and moves it
// into its record: an id or a reference is longer than a string holds in
// place, and a copy would take memory of its own.
using MovedStringMirror = shared_ptr<XTypeRecord> (*)(SessionImpl& session, std::string&& value);
// The moving form of MirrorString, MirrorToken or MirrorRef; null for any
// other converter.
MovedStringMirror MovingFormOf(shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const std::string&));

// The record of an optional value without element: the session's one
// such record, shared (it holds no timeline); null for a session that only
// reads.
shared_ptr<XTypeRecord> MirrorNothing(SessionImpl& session);

// Deep copies: every paragraph, every present selector string.
shared_ptr<XTypeRecord> MakeXTextRecord(const zavra::Text& value);
shared_ptr<XTypeRecord> MakeXSimpleSelectorRecord(const SimpleSelector& value);

} // namespace zdom2
