#pragma once

// The document session as its users see it: the live document of one opened
// presentation, its commits, its object-graph check and its record of
// content the schema does not define. CreateSession hands one out under the
// model's shared pointer; SessionImpl is its one implementation.
//
// Used from the one thread that owns the document model (the frame thread);
// nothing is locked. Commit and Sync report failures as an Error; the other
// operations throw with fixed texts.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/session/ErrorCategory.h"

#include <string>
#include <vector>

namespace zdom2 {

class IZavra;
class Zavra;

// What a commit tells its listener about; no change of this program makes
// one, so the event lists stay empty.
class SessionEvent {
public:
    virtual ~SessionEvent() = default;
};

// One list per commit that had staged changes, oldest first.
using SessionEventLists = std::vector<std::vector<shared_ptr<SessionEvent>>>;

class Session {
public:
    virtual ~Session() = default;

    // Makes the staged values part of the committed state. Code 0, or code 4
    // ("Commit error") with the text of what stopped it.
    virtual Error Commit() = 0;
    // True while a change is staged and not yet committed.
    virtual bool HasStagedChanges() const = 0;
    // A new live root at the newest state; every call makes a new object.
    virtual shared_ptr<Zavra> GetRoot() = 0;
    // Replaces the whole document by `document` as one new state, then
    // indexes it again.
    virtual void Update(const IZavra& document) = 0;
    // True when some object holds content the schema does not define.
    virtual bool HasUnknownElements() const = 0;
    // Rebuilds the record of objects holding unknown content.
    virtual void Reindex() = 0;
    // History is not kept: these three always throw
    // "STRIPPED function SessionImpl::<name>".
    virtual void Undo() = 0;
    virtual bool CanUndo() const = 0;
    virtual void Redo() = 0;
    virtual bool CanRedo() const = 0;
    virtual void Rollback() = 0;
    // The event lists gathered since the last call; the caller owns them.
    // Throws "PopEvents called while there are staged changes".
    virtual SessionEventLists PopEvents() = 0;
    // Checks the document's object graph: code 0, or code 7 with the text
    // of the first defect (or of the refusal while changes are staged).
    virtual Error Sync() = 0;
    // A new random id text.
    virtual std::string GenerateId() = 0;
};

} // namespace zdom2
