#pragma once
// Which scene objects lie inside which. In a "converted-from-core" document
// frames and the three closed shapes act as containers: a fade-in of a frame
// also fades in what lies inside it, and a click zooms to the innermost
// container under the pointer. The document does not store this; the
// classic navigation system builds the map from the scene's geometry when it
// starts and builds it anew whenever scene objects change.
//
// An object has an entry only when it contains or is contained by
// something; a pair is never recorded both ways, and no object contains
// itself. Objects nested in groups (with a parent) are never contents.
//
// Objects are not owned; the map is rebuilt (never patched) with the scene
// it describes. Frame thread only.

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace zavra::viewer {

class Scene;
class ZObject;

struct ContainmentEntry {
    std::unordered_set<ZObject*> containers;  // the objects that contain this one
    std::unordered_set<ZObject*> contents;    // the objects this one contains
};

class ContainmentMap {
public:
    ContainmentMap();

    // Whether `content` is among the contents of `container`. Looks up only.
    bool Contains(const ZObject* container, const ZObject* content) const;
    // Records the pair, creating the entries the two objects lack.
    void Add(ZObject* container, ZObject* content);

    // The entry of the object, or null when it has none.
    const ContainmentEntry* Find(const ZObject* object) const;
    // The object's containers / contents; one shared empty set for an
    // object without an entry.
    const std::unordered_set<ZObject*>& GetContainers(const ZObject* object) const;
    const std::unordered_set<ZObject*>& GetContents(const ZObject* object) const;

    size_t GetSize() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.empty(); }

private:
    std::unordered_map<const ZObject*, ContainmentEntry> entries_;
};

// Frames (bracket, rectangle, circle, invisible) and the closed shapes
// (square, circle, triangle).
bool IsContainerType(const ZObject& object);

// A new map of the scene: for every container, in scene order, the objects
// its world bounds hold by the corner and area rules (see the source).
ContainmentMap BuildContainmentMap(const Scene& scene);

}  // namespace zavra::viewer
