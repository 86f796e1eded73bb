#pragma once

// Field contexts and field-timeline lookup for live objects. A record keeps
// its fields in three sets, looked up in this order: declared fields, then
// the present and then the phantom extension fields of its time. The first
// write through a live object makes a phantom field present ("promotion"),
// one session time per promoted field, outermost first.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/Timeline.h"
#include "zdom2/runtime/XTypeImpl.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

#include <functional>
#include <string>

namespace zdom2 {

// Turns a change of one object into the document's patch: from the object's
// own typed patch, or (taking precedence when set) from a generic patch.
template <typename TPatchPtr>
struct CreatePatch {
    std::function<shared_ptr<ZavraPatch>(int, Time, TPatchPtr)> fromTypedPatch;
    PatchCallback fromGenericPatch;
};

// The field context of one live object, shared by the objects made from it.
template <typename TPatch>
struct ImplFields {
    // Writable form.
    ImplFields(const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
               const std::function<void()>& ensurePresent, const CreatePatch<shared_ptr<TPatch>>& patchMakers,
               bool withVanillaFields)
        : timeline(timeline), session(session), ensurePresent(ensurePresent), patchMakers(patchMakers),
          withVanillaFields(withVanillaFields)
    {
    }

    // Read-only form: nothing to promote, no patches, no declared fields in
    // generic field sets.
    ImplFields(const shared_ptr<RecordTimeline>& timeline, SessionImpl* session)
        : timeline(timeline), session(session), withVanillaFields(false)
    {
    }

    shared_ptr<RecordTimeline> timeline;
    SessionImpl* session;
    // Makes the object present in everything that contains it; setters call
    // it before they write. Empty in a read-only context.
    std::function<void()> ensurePresent;
    CreatePatch<shared_ptr<TPatch>> patchMakers;
    bool withVanillaFields;
};

// The appearance of a field as the document's patch, in the two forms the
// callers hold.
using InsertionCallback = std::function<shared_ptr<ZavraPatch>(Time, const std::string&, const shared_ptr<XType>&)>;
using ReadInsertionCallback = std::function<shared_ptr<ZavraPatch>(Time, const std::string&, shared_ptr<const XType>)>;

// A field's timeline with the callback its child context carries.
struct FieldTimelinePair {
    shared_ptr<RecordTimeline> timeline;
    std::function<void()> ensurePresent;
};

struct ImplHelper {
    // The field's timeline for writing, at NOW; a phantom field is promoted
    // at the session's next time first. Throws
    // "GetFieldTimelineForSet: field <name> not present and not phantom".
    static shared_ptr<RecordTimeline> GetFieldTimelineForSet(const XFieldsRecord& fields,
                                                             NonVanillaFieldsTimeline& nonVanillaFields,
                                                             SessionImpl* session, const std::string& name,
                                                             const InsertionCallback& onInsert);

    // The field's timeline for a mutable child at time. A phantom field comes
    // with a staging callback that promotes it (after the parent's own
    // promotion) when a write first needs it. The callback owns shares of
    // the maps and timelines it refers to, so it may outlive its caller.
    static FieldTimelinePair GetXFieldsNonPrimitiveFieldTimeline(
        Time time, const shared_ptr<XFieldsRecord>& fields, const shared_ptr<NonVanillaFieldsTimeline>& nonVanillaFields,
        const std::string& name, SessionImpl* session, const ReadInsertionCallback& onInsert,
        const std::function<void()>& parentEnsurePresent);

    // The field's timeline for reading at time; never promotes. The
    // reference stays valid while the map that holds it lives.
    static const shared_ptr<RecordTimeline>& GetXFieldsNonPrimitiveFieldTimelineReadOnly(
        Time time, const XFieldsRecord& fields, const NonVanillaFieldsTimeline& nonVanillaFields,
        const std::string& name);
};

} // namespace zdom2
