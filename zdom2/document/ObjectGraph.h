#pragma once

// The object graph of a document: its canvas objects hold each other by id
// (the child lists of groups and frames) and its path steps fly to them by
// id. Validate checks that they form a proper forest: unique ids, at most
// one parent each, every child and path target present, no object inside
// itself. The session's Sync is its caller. CheckLoadedObjectGraph is the
// narrower check the document entry point runs on every document it loads,
// so that a document whose child lists loop is refused with a clear message
// at load, before anything walks the children. Repeated ids load: stored
// presentations carry them, and every lookup by id takes the first object.
//
// The kind casts reach a canvas object's child list and a path step's
// target. Stateless; on the thread that owns the document. Every failure is
// a std::runtime_error with the fixed texts below; nothing is modified.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/IFlyToObject.h"
#include "zdom2/types/IHasChildren.h"
#include "zdom2/types/IPathStep.h"
#include "zdom2/types/IZObject.h"
#include "zdom2/types/IZavra.h"

#include <memory>

namespace zdom2 {

class XTypeData;

// Throws at the first defect, in this order of checks:
//   "Object ID '<id>' is duplicated",
//   "Invalid ZObjectTag" (a canvas object of a kind the schema lacks),
//   "Object with ID '<id>' has multiple parents" (naming the child),
//   "Referenced child object with ID '<id>' does not exist",
//   "Referenced target object with ID '<id>' does not exist",
//   "Invalid PathStepTag" (a path step of a kind the schema lacks),
//   "Object with ID '<id>' contains itself as a descendant" (an object on
//   the loop).
void Validate(shared_ptr<IZavra> document);

// Only what would make a walk of the document endless, or absurdly deep:
// throws
//   "Object with ID '<id>' contains itself as a descendant"
// for a loop among the child lists of the first object of each id (the one
// a lookup by id finds; a later object of a repeated id is reached by no
// lookup, and its children lead into those), and
//   "Object with ID '<id>' begins a chain of more than 10000 nested objects"
// naming an object with more than 10,000 levels of child lists from it
// down, itself the first (the walk goes from each object in array order
// not yet reached; it names the one it started from, which is the top
// where the top comes first). Repeated ids, children and targets that no
// object has, objects with several parents and objects of unknown kinds
// pass (an unknown kind without an "id" field takes no part).
void CheckLoadedObjectGraph(const IZavra& document);

// What CheckLoadedObjectGraph takes from each canvas object, taken while a
// reader builds the objects: each value handed to Add as soon as it is
// built, in reading order (XmlReader's objectBuilt), while its id and child
// list are still in cache, instead of by a walk of the loaded document,
// which finds them long evicted. On the thread that reads.
class LoadedObjectNotes {
public:
    LoadedObjectNotes();
    ~LoadedObjectNotes();
    LoadedObjectNotes(const LoadedObjectNotes&) = delete;
    LoadedObjectNotes& operator=(const LoadedObjectNotes&) = delete;

    // namedKind: the value holds every field of the kind its constructor
    // name gives. Never throws: an object it cannot take leaves the notes
    // unused.
    void Add(const shared_ptr<XTypeData>& object, bool namedKind) noexcept;
    // Forgets every object added: the read starts over.
    void Restart() noexcept;
    // Whether the document's objects are exactly the values handed to Add,
    // in order, and each was taken.
    bool Cover(const IZavra& document) const;

private:
    friend void CheckLoadedObjectGraph(const IZavra& document, const LoadedObjectNotes& notes);
    struct Graph;
    std::unique_ptr<Graph> graph_;
};

// The same check, from the notes when they cover the document; by a walk of
// the document otherwise.
void CheckLoadedObjectGraph(const IZavra& document, const LoadedObjectNotes& notes);

// The child list of the kinds that have one (groups and the frames and
// shapes with children), null for the others; throws "Invalid ZObjectTag"
// for a kind the schema lacks.
const IHasChildren* AsHasChildren(const IZObject& object);
// The same face sharing the object's count; empty for every kind without
// children, the unknown kind included. Never throws.
shared_ptr<IHasChildren> AsHasChildren(const shared_ptr<IZObject>& object);

// The target face of a fly-to-object step, null for a fly-to-overview
// step; throws "Invalid PathStepTag" for any other kind.
const IFlyToObject* AsFlyToObject(const IPathStep& step);
// The same face sharing the step's count; empty for every other kind.
// Never throws.
shared_ptr<IFlyToObject> AsFlyToObject(const shared_ptr<IPathStep>& step);

} // namespace zdom2
