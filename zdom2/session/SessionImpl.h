#pragma once

// The document session: the live document of one opened presentation and
// the clock its timelines record changes by.
//
// Built over a typed document, it mirrors the document into session records
// at time 0 (one timeline per field, element and nested value, each with a
// zdomId from its counter), hands out live roots over one shared root
// context, keeps the style caches of the cascade (StyleResolution.h) and
// the set of objects that hold content the schema does not define
// (UnknownElements.h). Timelines record changes through its clock
// (NewHeadState and TransientStage in zdom2/runtime/Timeline.h): the
// current time, the pending transient stages, the zdomId counter.
//
// A session built with the default constructor holds no document: only the
// clock, for values mirrored by hand; its declaration lists are empty and
// GetRoot throws.
//
// Used from the one thread that owns the document model; nothing is locked.
// Live objects keep a plain pointer to the session: it must outlive them.

#include "zdom2/runtime/BlockPool.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/session/Session.h"
#include "zdom2/session/StyleResolution.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {

class ZavraPatch;
class XTypeRecord;
template <typename T>
class Timeline;
template <typename TPatch>
struct ImplFields;

// Builds the document patch that describes one recorded change. The session
// keeps or drops these; nothing in the model invokes them.
using ChangePatchFunction = std::function<shared_ptr<ZavraPatch>()>;

// Told about every commit that had staged changes.
using SessionListener = std::function<void(Session&)>;

class SessionImpl : public Session {
public:
    // Clock at 0, zdomId counter at 0, no stage pending, no document; the id
    // generator is seeded from the system's entropy source.
    SessionImpl();
    // Mirrors the document at time 0 (the root timeline takes the last
    // zdomId drawn), then indexes it for unknown content: the walk runs when
    // the mirror met something that may be such content
    // (NoteUnknownContent), and a document that mirrored without meeting
    // any holds none. Exceptions of the mirror converters and of the walk
    // propagate.
    SessionImpl(const IZavra& document, const SessionListener& listener);
    // A session that only reads, for telling whether a document would
    // mirror: the mirror converters call on it every getter they call on a
    // session being built, in the same order, and fail alike, but keep
    // nothing (records, timelines and field maps come out null, no zdomId
    // is drawn). Holds no document; nothing but the mirror may use it.
    struct ReadingOnly {};
    explicit SessionImpl(ReadingOnly);
    ~SessionImpl() override;

    SessionImpl(const SessionImpl&) = delete;
    SessionImpl& operator=(const SessionImpl&) = delete;

    // --- Session -------------------------------------------------------
    Error Commit() override;
    bool HasStagedChanges() const override;
    // Throws std::logic_error on a session without a document.
    shared_ptr<Zavra> GetRoot() override;
    void Update(const IZavra& document) override;
    bool HasUnknownElements() const override { return !unknownElements_.empty(); }
    void Reindex() override;
    void Undo() override;
    bool CanUndo() const override { return !undoHistory_.empty(); }
    void Redo() override;
    bool CanRedo() const override { return !redoHistory_.empty(); }
    void Rollback() override;
    SessionEventLists PopEvents() override;
    Error Sync() override;
    // Eight values in [0, 2^31 - 1], each written as at least four
    // lowercase hexadecimal digits, concatenated.
    std::string GenerateId() override;

    // A root bound to time (a frozen view of that moment, or the newest
    // state at Time::NOW). Throws std::logic_error without a document.
    shared_ptr<Zavra> GetRootAt(Time time);

    // --- Clock ---------------------------------------------------------
    Time GetTime() const { return time_; }
    // Where the next NewHeadState lands: time + 1, or time + 2 while a
    // transient stage is pending (time + 1 belongs to the staged values).
    Time GetNextTime() const { return HasTransientStages() ? time_ + 2 : time_ + 1; }
    bool HasTransientStages() const { return !transientStages_.empty(); }
    // Pending stages by timeline zdomId, for inspection.
    const std::map<int, ChangePatchFunction>& GetTransientStages() const { return transientStages_; }

    // Commits every staged frame: drops the pending callbacks uninvoked and
    // moves the clock onto the staged time. Nothing happens when none is
    // pending. Cannot fail.
    void FlushTransientStages() noexcept;

    // The counter's value, then increments it. Throws std::overflow_error
    // rather than hand out a number twice.
    int NextZdomId();

    // The record of a value that every value's field of one kind defaults
    // to (a default made once per slot, from NewSharedRecordSlot), shared
    // by the timelines of all those fields: records never change once
    // made. Null until the first one is stored. The reference lasts until
    // the next call.
    shared_ptr<XTypeRecord>& SharedRecord(size_t slot)
    {
        if (slot >= sharedRecords_.size())
            sharedRecords_.resize(slot + 1);
        return sharedRecords_[slot];
    }
    // A slot of SharedRecord no other caller has, in every session; safe
    // from any thread.
    static size_t NewSharedRecordSlot();

    // True for a session made to only read (see ReadingOnly).
    bool OnlyReads() const { return onlyReads_; }
    // Memory for the timelines, records and field maps the mirror makes;
    // it outlives the session while any of them lives.
    BlockPool& Blocks() const { return blocks_.Get(); }

    // Called by NewHeadState after it appended a frame, with the new time
    // minus one. Keeps nothing and invokes nothing.
    virtual void OnNewHeadState(Time before, const ChangePatchFunction& onChange);

    // The id text of eight drawn values (exposed for its format).
    static std::string FormatId(const std::vector<uint32_t>& values);

    // --- Style caches (StyleResolution.h) --------------------------------
    // Null while a transient stage is pending (resolution then follows the
    // staged values uncached); otherwise the cache of the current time,
    // emptied first when the time has moved since it was filled.
    StyleBlockCache* GetStyleBlockCache();
    // The document's id-selector declarations by id, and its other
    // declarations, in document order; rebuilt from a new root when the
    // time has moved or a stage is pending. A failed rebuild propagates
    // and is done again at the next call.
    const IdStyleDeclarations& GetIdStyleDeclarations();
    const StyleDeclarationList& GetOtherStyleDeclarations();

    // The mirror converters call this where a value may hold content the
    // schema does not define: a field name outside its type's fields, an
    // enumeration text outside its enumeration, a value of a sum type's
    // generic kind. The walk for unknown content can only report what the
    // mirror made, and the mirror calls this for each such thing it makes:
    // a document mirrored without a call leaves the walk nothing to find.
    void NoteUnknownContent() { unknownContentMet_ = true; }

    // The decimal zdomIds of the objects holding unknown content, as the
    // last Reindex found them.
    const std::set<std::string>& GetUnknownElements() const { return unknownElements_; }

private:
    template <typename T>
    friend void NewHeadState(SessionImpl* session, Timeline<T>& timeline, const T& value,
                             const ChangePatchFunction& onChange);
    friend void TransientStage(SessionImpl* session, Timeline<shared_ptr<XTypeRecord>>& timeline,
                               const shared_ptr<XTypeRecord>& value, const ChangePatchFunction& onChange);

    struct StagedChange {
        Time time;
        shared_ptr<ZavraPatch> patch;
    };
    using PatchList = std::vector<shared_ptr<ZavraPatch>>;

    // Throws std::overflow_error when the clock has no room left for one
    // more change (a flush and an advance).
    void CheckClockRoom() const;
    Time Advance() { time_ = time_ + 1; return time_; }
    // True when a list built at builtAt is still that of the current state.
    bool IsCurrent(Time builtAt) const { return builtAt == time_ && !HasTransientStages(); }
    using DeclarationVisitor = std::function<void(const shared_ptr<IStyleDeclaration>&)>;
    // Calls visit with each style declaration of the document, in order.
    void ForEachDocumentDeclaration(const DeclarationVisitor& visit);
    // Empties a declaration list and fills it again by visit, stamping it
    // with the current time once it is whole.
    void RebuildDeclarations(Time& builtAt, const std::function<void()>& clear, const DeclarationVisitor& visit);
    void CommitStaged();

    // First, so that it goes last: every member may hold blocks of it.
    BlockPoolOwner blocks_;
    // Blocks of the pool: after it in order, so that they go first.
    std::vector<shared_ptr<XTypeRecord>> sharedRecords_;
    Time time_{0};
    int zdomIdCounter_ = 0;
    shared_ptr<ImplFields<ZavraPatch>> rootFields_;
    std::vector<StagedChange> staged_;
    std::map<int, ChangePatchFunction> transientStages_;
    std::deque<PatchList> undoHistory_;
    std::deque<PatchList> redoHistory_;
    SessionEventLists events_;
    SessionListener listener_;

    Time blockCacheTime_{-1};
    StyleBlockCache blockCache_;
    Time idDeclarationsTime_{-1};
    IdStyleDeclarations idDeclarations_;
    Time otherDeclarationsTime_{-1};
    StyleDeclarationList otherDeclarations_;

    std::set<std::string> unknownElements_;
    bool unknownContentMet_ = false;
    std::mt19937 idGenerator_;
    bool onlyReads_ = false;
};

} // namespace zdom2
