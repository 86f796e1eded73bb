#include "zdom2/document/ObjectGraph.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zdom2 {

namespace {

bool HasChildList(ZObjectTag tag)
{
    switch (tag) {
    case ZObjectTag::ZGroup:
    case ZObjectTag::ZBracketFrame:
    case ZObjectTag::ZCircle:
    case ZObjectTag::ZCircleFrame:
    case ZObjectTag::ZInvisibleFrame:
    case ZObjectTag::ZRectangleFrame:
    case ZObjectTag::ZSquare:
    case ZObjectTag::ZTriangle: return true;
    default: return false;
    }
}

bool IsKnownKind(ZObjectTag tag)
{
    return static_cast<int>(tag) >= 0 && static_cast<int>(tag) < static_cast<int>(ZObjectTag::ZObjectXConstructor);
}

[[noreturn]] void ContainsItself(const std::string& id)
{
    throw std::runtime_error("Object with ID '" + id + "' contains itself as a descendant");
}

std::vector<std::string> Ids(const IArrayRef& array)
{
    std::vector<std::string> ids;
    const uint64_t size = array.Size();
    ids.reserve(size);
    for (uint64_t i = 0; i < size; ++i)
        ids.push_back(array.Get(i));
    return ids;
}

// The objects of the document by id; throws at the first repeated id.
std::unordered_map<std::string, shared_ptr<IZObject>> IdIndex(const IArrayZObject& objects)
{
    std::unordered_map<std::string, shared_ptr<IZObject>> index;
    const uint64_t size = objects.Size();
    for (uint64_t i = 0; i < size; ++i) {
        shared_ptr<IZObject> object = objects.Get(i);
        std::string id = object->GetId();
        if (index.count(id) != 0)
            throw std::runtime_error("Object ID '" + id + "' is duplicated");
        index.emplace(std::move(id), std::move(object));
    }
    return index;
}

// Calls visit(object, child ids) for each object with a child list, in
// array order. An object of an unknown kind throws "Invalid ZObjectTag".
template <typename Visit>
void ForEachChildList(const IArrayZObject& objects, const Visit& visit)
{
    const uint64_t size = objects.Size();
    for (uint64_t i = 0; i < size; ++i) {
        // Get makes a new view; the face lives as long as it.
        const shared_ptr<IZObject> object = objects.Get(i);
        if (const IHasChildren* withChildren = AsHasChildren(*object))
            visit(*object, Ids(*withChildren->GetChildren()));
    }
}

// Child id -> parent id; throws when a child has a second parent.
std::unordered_map<std::string, std::string> ParentIndex(const IArrayZObject& objects)
{
    std::unordered_map<std::string, std::string> parents;
    ForEachChildList(objects, [&parents](const IZObject& object, const std::vector<std::string>& children) {
        const std::string id = object.GetId();
        for (const std::string& child : children) {
            if (!parents.emplace(child, id).second)
                throw std::runtime_error("Object with ID '" + child + "' has multiple parents");
        }
    });
    return parents;
}

void CheckChildrenExist(const IArrayZObject& objects,
                        const std::unordered_map<std::string, shared_ptr<IZObject>>& index)
{
    ForEachChildList(objects, [&index](const IZObject&, const std::vector<std::string>& children) {
        for (const std::string& child : children) {
            if (index.count(child) == 0)
                throw std::runtime_error("Referenced child object with ID '" + child + "' does not exist");
        }
    });
}

void CheckTargetsExist(const IArrayPathStep& path, const std::unordered_map<std::string, shared_ptr<IZObject>>& index)
{
    const uint64_t size = path.Size();
    for (uint64_t i = 0; i < size; ++i) {
        const shared_ptr<IPathStep> held = path.Get(i);
        const IFlyToObject* step = AsFlyToObject(*held);
        if (step == nullptr)
            continue;
        const std::string target = step->GetTarget();
        if (index.count(target) == 0)
            throw std::runtime_error("Referenced target object with ID '" + target + "' does not exist");
    }
}

// With one parent per object, each walk climbs from a child towards its top
// object; every object is climbed through once over all walks.
void CheckNoObjectContainsItself(const std::unordered_map<std::string, std::string>& parents)
{
    std::unordered_set<std::string> visited;
    for (const auto& entry : parents) {
        std::unordered_set<std::string> path;
        const std::string* current = &entry.first;
        while (true) {
            if (path.count(*current) != 0)
                ContainsItself(*current);
            if (!visited.insert(*current).second)
                break;
            const auto parent = parents.find(*current);
            if (parent == parents.end())
                break;
            path.insert(*current);
            current = &parent->second;
        }
    }
}

// Depth-first over the child lists, without recursion (a deep document must
// not exhaust the stack). An object met again while it is still open lies
// on a loop.
void CheckChildListsHaveNoLoop(const std::unordered_map<std::string, std::vector<std::string>>& children)
{
    enum class Mark { Open, Done };
    std::unordered_map<std::string, Mark> marks;
    for (const auto& start : children) {
        if (marks.count(start.first) != 0)
            continue;
        // (object, index of its next child to visit)
        std::vector<std::pair<const std::string*, size_t>> stack{{&start.first, 0}};
        marks[start.first] = Mark::Open;
        while (!stack.empty()) {
            auto& [id, next] = stack.back();
            const auto list = children.find(*id);
            if (list == children.end() || next >= list->second.size()) {
                marks[*id] = Mark::Done;
                stack.pop_back();
                continue;
            }
            const std::string& child = list->second[next++];
            const auto mark = marks.find(child);
            if (mark == marks.end()) {
                marks.emplace(child, Mark::Open);
                stack.emplace_back(&child, 0);
            } else if (mark->second == Mark::Open) {
                ContainsItself(child);
            }
        }
    }
}

// The id of a loaded object and its child ids when its kind has a list.
// An unknown kind has no list, and without an "id" field it can repeat no
// id, so it takes no part.
struct LoadedObject {
    std::optional<std::string> id;
    std::optional<std::vector<std::string>> children;
};

LoadedObject ReadLoaded(const IZObject& object)
{
    if (!IsKnownKind(object.GetTag())) {
        const shared_ptr<const XFields> fields = object.GetXFields();
        if (!fields || !fields->GetField("id"))
            return {};
        return {object.GetId(), std::nullopt};
    }
    const IHasChildren* withChildren = AsHasChildren(object);
    return {object.GetId(), withChildren ? std::optional(Ids(*withChildren->GetChildren())) : std::nullopt};
}

} // namespace

void Validate(shared_ptr<IZavra> document)
{
    const shared_ptr<IArrayZObject> objects = document->GetZObjects();
    const shared_ptr<IArrayPathStep> path = document->GetPath();
    const auto index = IdIndex(*objects);
    const auto parents = ParentIndex(*objects);
    CheckChildrenExist(*objects, index);
    CheckTargetsExist(*path, index);
    CheckNoObjectContainsItself(parents);
}

void CheckLoadedObjectGraph(const IZavra& document)
{
    const shared_ptr<IArrayZObject> objects = document.GetZObjects();
    // Keyed by id, the first object of an id wins, as it does for everything
    // that looks objects up by id: a walk reaches a later object of a
    // repeated id only from the top, and its children lead into the graph
    // of the first ones, which is what must have no loop.
    std::unordered_set<std::string> ids;
    std::unordered_map<std::string, std::vector<std::string>> children;
    const uint64_t size = objects->Size();
    for (uint64_t i = 0; i < size; ++i) {
        const shared_ptr<IZObject> object = objects->Get(i);
        const LoadedObject loaded = ReadLoaded(*object);
        if (!loaded.id || !ids.insert(*loaded.id).second)
            continue;
        if (loaded.children)
            children.emplace(*loaded.id, *loaded.children);
    }
    CheckChildListsHaveNoLoop(children);
}

const IHasChildren* AsHasChildren(const IZObject& object)
{
    const ZObjectTag tag = object.GetTag();
    if (!IsKnownKind(tag))
        throw std::runtime_error("Invalid ZObjectTag");
    return HasChildList(tag) ? dynamic_cast<const IHasChildren*>(&object) : nullptr;
}

shared_ptr<IHasChildren> AsHasChildren(const shared_ptr<IZObject>& object)
{
    if (!object || !HasChildList(object->GetTag()))
        return nullptr;
    return shared_ptr<IHasChildren>(object, dynamic_cast<IHasChildren*>(object.get()));
}

const IFlyToObject* AsFlyToObject(const IPathStep& step)
{
    switch (step.GetTag()) {
    case PathStepTag::FlyToObject: return dynamic_cast<const IFlyToObject*>(&step);
    case PathStepTag::FlyToOverview: return nullptr;
    default: throw std::runtime_error("Invalid PathStepTag");
    }
}

shared_ptr<IFlyToObject> AsFlyToObject(const shared_ptr<IPathStep>& step)
{
    if (!step || step->GetTag() != PathStepTag::FlyToObject)
        return nullptr;
    return shared_ptr<IFlyToObject>(step, dynamic_cast<IFlyToObject*>(step.get()));
}

} // namespace zdom2
