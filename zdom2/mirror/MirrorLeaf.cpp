/*
 * Builds the session records of leaf values. Most converters pass through Leaf, which copies the
 * value into a new record in the session's blocks, while the moving forms take over a string or
 * text the caller gives up. Flags and the empty optional are made once per session and afterwards
 * handed out from a shared slot. Each converter that takes a session returns null when the session
 * only reads, before any record is made.
 */
#include "zdom2/mirror/MirrorLeaf.h"

#include <utility>

namespace zdom2 {

namespace {

// A session that only reads has read the value already and keeps no
// record of it.
template <typename Record>
shared_ptr<XTypeRecord> Leaf(const SessionImpl& session, const typename Record::ValueType& value)
{
    if (session.OnlyReads())
        return nullptr;
    return zdom2::make_shared_in<Record>(session.Blocks(), value);
}

} // namespace

// The two records are the session's own, shared by every timeline that
// holds them: most of a document's flags are alike, and records never
// change once made.
shared_ptr<XTypeRecord> MirrorBool(SessionImpl& session, Time, const bool& value)
{
    // The slot numbers are drawn once for the process, on the first call, and hold for every
    // session; the records themselves are kept per session. Index 0 serves false and index 1 true.
    static const size_t slots[2] = {SessionImpl::NewSharedRecordSlot(), SessionImpl::NewSharedRecordSlot()};
    if (session.OnlyReads())
        return nullptr;
    // This is a reference into the session, so the assignment below also fills the slot for later
    // calls. MirrorSharedDefault looks its slot up a second time instead, because its make step
    // may take slots of its own.
    shared_ptr<XTypeRecord>& shared = session.SharedRecord(slots[value ? 1 : 0]);
    if (!shared)
        shared = zdom2::make_shared_in<XBoolRecord>(session.Blocks(), value);
    return shared;
}

shared_ptr<XTypeRecord> MirrorInt(SessionImpl& session, Time, const int& value)
{
    return Leaf<XIntRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorDouble(SessionImpl& session, Time, const double& value)
{
    return Leaf<XDoubleRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorColor(SessionImpl& session, Time, const zavra::Color& value)
{
    return Leaf<XColorRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorRectangle(SessionImpl& session, Time, const zavra::Rectangle& value)
{
    return Leaf<XRectangleRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorTransform2D(SessionImpl& session, Time, const zavra::Transform2D& value)
{
    return Leaf<XTransform2DRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorPoint(SessionImpl& session, Time, const glm::dvec2& value)
{
    return Leaf<XPointRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorString(SessionImpl& session, Time, const std::string& value)
{
    return Leaf<XStringRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorToken(SessionImpl& session, Time, const std::string& value)
{
    return Leaf<XTokenRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorRef(SessionImpl& session, Time, const std::string& value)
{
    return Leaf<XRefRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorText(SessionImpl& session, Time, const zavra::Text& value)
{
    return Leaf<XTextRecord>(session, value);
}

shared_ptr<XTypeRecord> MirrorMovedText(SessionImpl& session, zavra::Text&& value)
{
    // Returning here leaves value unmoved, so the caller's text is still intact.
    if (session.OnlyReads())
        return nullptr;
    return zdom2::make_shared_in<XTextRecord>(session.Blocks(), std::move(value));
}

namespace {

template <typename Record>
shared_ptr<XTypeRecord> MovedString(SessionImpl& session, std::string&& value)
{
    if (session.OnlyReads())
        return nullptr;
    return zdom2::make_shared_in<Record>(session.Blocks(), std::move(value));
}

} // namespace

shared_ptr<XTypeRecord> MirrorNothing(SessionImpl& session)
{
    static const size_t slot = SessionImpl::NewSharedRecordSlot();
    if (session.OnlyReads())
        return nullptr;
    shared_ptr<XTypeRecord>& shared = session.SharedRecord(slot);
    // A null element is what marks Nothing. Since the record holds no timeline, one can stand for
    // every empty optional of the session.
    if (!shared)
        shared = zdom2::make_shared_in<XMaybeRecord>(session.Blocks(), nullptr);
    return shared;
}

// Compares function addresses, so a lambda or wrapper around MirrorString gets null and its caller
// falls back to the copying path. The record kind is kept: MirrorToken yields the form that makes
// an XTokenRecord, just as MirrorToken does. A string converter not listed here still works, but
// copies.
MovedStringMirror MovingFormOf(shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const std::string&))
{
    if (mirror == &MirrorString)
        return &MovedString<XStringRecord>;
    if (mirror == &MirrorToken)
        return &MovedString<XTokenRecord>;
    if (mirror == &MirrorRef)
        return &MovedString<XRefRecord>;
    return nullptr;
}

shared_ptr<XTypeRecord> MirrorSimpleSelector(SessionImpl& session, Time, const SimpleSelector& value)
{
    return Leaf<XSimpleSelectorRecord>(session, value);
}

// Takes no session, so the record is not placed in a session's blocks and is made without asking
// whether a session only reads.
shared_ptr<XTypeRecord> MakeXTextRecord(const zavra::Text& value) { return zdom2::make_shared<XTextRecord>(value); }

shared_ptr<XTypeRecord> MakeXSimpleSelectorRecord(const SimpleSelector& value)
{
    return zdom2::make_shared<XSimpleSelectorRecord>(value);
}

} // namespace zdom2
