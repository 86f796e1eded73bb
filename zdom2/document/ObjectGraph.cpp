#include "zdom2/document/ObjectGraph.h"

#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/DataHelper.h"
#include "zdom2/types/ZObjectData.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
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

// Far deeper than any presentation nests its groups and frames (a few
// dozen levels at most), and low enough that a document built to be deep
// is refused before a session and a scene are built over it: every
// object of such a chain is a level of every walk down the tree.
constexpr uint32_t kMaxNestingLevels = 10000;

[[noreturn]] void NestedTooDeep(const std::string& id)
{
    throw std::runtime_error("Object with ID '" + id + "' begins a chain of more than " +
                             std::to_string(kMaxNestingLevels) + " nested objects");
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

} // namespace

// The loop check's graph; named (not file-local) because the notes a
// reader fills hold one.
namespace object_graph {

// Ids to the numbers of the objects that have them, for a graph that
// numbers its objects in the order they come and keeps their ids: open
// addressing over one table of slots (a map with a node per id spent a
// quarter of the check allocating and chasing them), doubled whenever it
// would be more than half full.
class IdNumbers {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    explicit IdNumbers(uint64_t ids) { slots_.resize(SlotsFor(ids)); }

    // The number under id, which the caller's ids hold at that number;
    // kNone when no object has it.
    uint32_t Find(std::string_view id, const std::vector<std::string_view>& ids) const
    {
        return slots_[SlotOf(id, Hash(id), ids)].number;
    }
    // Enters the caller's ids from number `from` on, each under its number,
    // in order; sets repeated[number] for each that an earlier number has
    // (and leaves it out). The table grows first to hold them all, and the
    // slots of the ids a few places ahead are fetched while one goes in:
    // the slots of a large table are mostly out of the cache.
    void EnterFrom(size_t from, const std::vector<std::string_view>& ids, std::vector<bool>& repeated)
    {
        const size_t count = ids.size() - from;
        while ((entered_ + count) * 2 > slots_.size())
            Grow();
        // The hashes of the next kAhead ids, by their place modulo kAhead.
        constexpr size_t kAhead = 8;
        uint32_t ahead[kAhead];
        const auto fetch = [&](size_t i) {
            ahead[i % kAhead] = Hash(ids[from + i]);
            __builtin_prefetch(&slots_[ahead[i % kAhead] & Mask()]);
        };
        for (size_t i = 0; i < count && i < kAhead; ++i)
            fetch(i);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t hash = ahead[i % kAhead];
            if (i + kAhead < count)
                fetch(i + kAhead);
            const uint32_t number = static_cast<uint32_t>(from + i);
            Slot& slot = slots_[SlotOf(ids[number], hash, ids)];
            if (slot.number != kNone) {
                repeated[number] = true;
                continue;
            }
            slot = {number, hash};
            ++entered_;
        }
    }

private:
    struct Slot {
        uint32_t number = kNone;
        uint32_t hash = 0;
    };

    // A power of two at least twice the ids, so that at most half the
    // slots are taken.
    static size_t SlotsFor(uint64_t ids)
    {
        size_t slots = 16;
        while (slots < 2 * ids)
            slots *= 2;
        return slots;
    }
    static uint32_t Hash(std::string_view id) { return static_cast<uint32_t>(std::hash<std::string_view>()(id)); }
    size_t Mask() const { return slots_.size() - 1; }
    // The slot that holds id, else the empty one where it would go (the
    // table is never full).
    size_t SlotOf(std::string_view id, uint32_t hash, const std::vector<std::string_view>& ids) const
    {
        size_t at = hash & Mask();
        for (;;) {
            const Slot& slot = slots_[at];
            if (slot.number == kNone || (slot.hash == hash && ids[slot.number] == id))
                return at;
            at = (at + 1) & Mask();
        }
    }
    // Twice the slots, every entry placed again by its hash (the ids are
    // distinct: no comparison needed).
    void Grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& entry : old) {
            if (entry.number == kNone)
                continue;
            size_t at = entry.hash & Mask();
            while (slots_[at].number != kNone)
                at = (at + 1) & Mask();
            slots_[at] = entry;
        }
    }

    std::vector<Slot> slots_;
    size_t entered_ = 0;
};

// The object graph of a loaded document as the loop check needs it: the
// first object of each id, with the child ids of its list when its kind
// has one. Texts are views into the document's own values (which outlive
// the check) or into copies kept here for values read through getters.
//
// Objects are numbered as they come, with their ids and lists; the table
// of ids is filled in one pass when it is needed (by the check, or to ask
// whether an id came before), not object by object while a reader builds
// them: its slots are scattered over memory, and entering an id where it
// comes would fetch one between every two objects the reader makes.
class LoadedGraph {
public:
    explicit LoadedGraph(uint64_t objects) : nodes_(objects)
    {
        ids_.reserve(objects);
        listEnds_.reserve(objects);
    }

    // An object with its id; its child ids follow through AddChild. A later
    // object of an id takes no part in the check (its list is kept unused).
    void Add(std::string_view id)
    {
        ids_.push_back(id);
        listEnds_.push_back(childIds_.size());
    }
    // Whether an object added before has id.
    bool Has(std::string_view id)
    {
        EnterIds();
        return nodes_.Find(id, ids_) != IdNumbers::kNone;
    }
    void AddChild(std::string_view child)
    {
        childIds_.push_back(child);
        listEnds_.back() = childIds_.size();
    }
    std::string_view Keep(std::string text) { return owned_.emplace_back(std::move(text)); }

    // Depth-first from each object in turn, without recursion (a deep
    // document must not exhaust the stack). An object met again while it
    // is still open lies on a loop. Ids no object has end a path. Each
    // object's height (the levels of the longest chain of lists from it
    // down, itself included) is known once its children are done.
    void CheckNoLoopNorDeepNesting()
    {
        EnterIds();
        enum Mark : uint8_t { kNew, kOpen, kDone };
        // A later object of an id is never reached nor started from.
        std::vector<Mark> marks(ids_.size(), kNew);
        for (size_t node = 0; node < ids_.size(); ++node) {
            if (repeated_[node])
                marks[node] = kDone;
        }
        std::vector<uint32_t> heights(ids_.size(), 0);
        struct Frame {
            uint32_t node;
            size_t next; // index of its next child id to visit
            uint32_t tallestChild;
        };
        std::vector<Frame> stack;
        for (uint32_t start = 0; start < ids_.size(); ++start) {
            if (marks[start] != kNew)
                continue;
            marks[start] = kOpen;
            stack.push_back({start, ListBegin(start), 0});
            while (!stack.empty()) {
                Frame& frame = stack.back();
                if (frame.next == listEnds_[frame.node]) {
                    const uint32_t node = frame.node;
                    const uint32_t height = frame.tallestChild + 1;
                    // The walk's first object holds this one: it begins
                    // a chain at least as long.
                    if (height > kMaxNestingLevels)
                        NestedTooDeep(std::string(ids_[start]));
                    marks[node] = kDone;
                    heights[node] = height;
                    stack.pop_back();
                    if (!stack.empty())
                        stack.back().tallestChild = std::max(stack.back().tallestChild, height);
                    continue;
                }
                const std::string_view child = childIds_[frame.next++];
                const uint32_t childNode = nodes_.Find(child, ids_);
                if (childNode == IdNumbers::kNone)
                    continue;
                if (marks[childNode] == kOpen)
                    ContainsItself(std::string(child));
                if (marks[childNode] == kDone) {
                    frame.tallestChild = std::max(frame.tallestChild, heights[childNode]);
                } else {
                    marks[childNode] = kOpen;
                    stack.push_back({childNode, ListBegin(childNode), 0});
                }
            }
        }
    }

private:
    size_t ListBegin(uint32_t node) const { return node == 0 ? 0 : listEnds_[node - 1]; }

    // Enters the ids added since the last call.
    void EnterIds()
    {
        if (entered_ == ids_.size())
            return;
        repeated_.resize(ids_.size(), false);
        nodes_.EnterFrom(entered_, ids_, repeated_);
        entered_ = ids_.size();
    }

    IdNumbers nodes_;
    // The ids entered in nodes_ are those before entered_; repeated_ marks
    // those an earlier one has.
    size_t entered_ = 0;
    std::vector<bool> repeated_;
    std::vector<std::string_view> ids_;
    // Each object's child ids end here in childIds_ and begin where the
    // previous object's end.
    std::vector<size_t> listEnds_;
    std::vector<std::string_view> childIds_;
    std::deque<std::string> owned_;
};

} // namespace object_graph

namespace {

using object_graph::LoadedGraph;

// The value as a T when it is exactly a T, else null. The values read here
// are the reader's own classes, none of them derived from another; a value
// of any other class takes the way through the getters. A comparison of
// the classes costs far less than the library's cast, which an object's
// id, its kind and every child it lists would each take.
template <typename T>
const T* ExactlyA(const XTypeData* value)
{
    return value != nullptr && typeid(*value) == typeid(T) ? static_cast<const T*>(value) : nullptr;
}

// A field of a kind's value as the reader stores it (present, else
// phantom); null when it has neither.
const XTypeData* FieldOf(const XConstructorData& kind, const std::string& name, bool phantomToo)
{
    if (const auto found = kind.fields->values.find(name); found != kind.fields->values.end())
        return found->second.get();
    if (!phantomToo)
        return nullptr;
    const auto found = kind.phantomFields->values.find(name);
    return found != kind.phantomFields->values.end() ? found->second.get() : nullptr;
}

// The values of a data document's objects; null for any other document.
const XArrayData* ObjectValues(const IArrayZObject& objects)
{
    const auto* data = dynamic_cast<const ArrayZObjectData*>(&objects);
    return data ? dynamic_cast<const XArrayData*>(data->GetXTypeData().get()) : nullptr;
}

const std::string kIdField = "id";
const std::string kChildrenField = "children";

bool HasChildrenField(const XTypeData& value)
{
    const auto* kind = ExactlyA<XConstructorData>(&value);
    return kind == nullptr || FieldOf(*kind, kChildrenField, true) != nullptr;
}

// Adds a loaded object through its getters, as any document is read.
void AddThroughGetters(const IZObject& object, LoadedGraph& graph)
{
    // An unknown kind has no list, and without an "id" field it can repeat
    // no id, so it takes no part.
    if (!IsKnownKind(object.GetTag())) {
        const shared_ptr<const XFields> fields = object.GetXFields();
        if (fields && fields->GetField("id"))
            graph.Add(graph.Keep(object.GetId()));
        return;
    }
    // A later object of an id has its list read by no walk.
    const std::string_view id = graph.Keep(object.GetId());
    if (graph.Has(id))
        return;
    graph.Add(id);
    if (const IHasChildren* withChildren = AsHasChildren(object)) {
        for (const std::string& child : Ids(*withChildren->GetChildren()))
            graph.AddChild(graph.Keep(child));
    }
}

// Adds a loaded object straight from its value where that is plainly what
// the getters would read: its "id" text, and the refs of its "children"
// field when its kind has a list. False, with nothing added, for any other
// value, which then goes through the getters. With keep, the graph keeps
// copies of the texts rather than views into the value.
bool AddFromValue(const XTypeData& value, bool hasList, bool keep, LoadedGraph& graph)
{
    const auto* kind = ExactlyA<XConstructorData>(&value);
    if (kind == nullptr)
        return false;
    const auto* id = ExactlyA<XStringData>(FieldOf(*kind, kIdField, false));
    const auto* children = hasList ? ExactlyA<XArrayData>(FieldOf(*kind, kChildrenField, true)) : nullptr;
    if (id == nullptr || (hasList && children == nullptr))
        return false;
    if (children) {
        for (const shared_ptr<XTypeData>& child : children->elements) {
            if (ExactlyA<XRefData>(child.get()) == nullptr)
                return false;
        }
    }
    const auto text = [keep, &graph](const std::string& value) { return keep ? graph.Keep(value) : value; };
    graph.Add(text(id->value));
    if (!children)
        return true;
    for (const shared_ptr<XTypeData>& child : children->elements)
        graph.AddChild(text(static_cast<const XRefData&>(*child).value));
    return true;
}

// Adds the next object of the document: value is its data (null when the
// document is not data), tagOf gives its kind, viewOf its kind's view.
// Only a value with a "children" field needs its kind: whether the kind
// has a list (a kind holds every field of its kind; every such kind holds
// "children", present or phantom).
template <typename TagOf, typename ViewOf>
void AddObject(const XTypeData* value, const TagOf& tagOf, const ViewOf& viewOf, bool keep, LoadedGraph& graph)
{
    if (value && !HasChildrenField(*value) && AddFromValue(*value, false, keep, graph))
        return;
    const ZObjectTag tag = tagOf();
    const bool hasList = IsKnownKind(tag) && HasChildList(tag);
    if (!(value && hasList && AddFromValue(*value, true, keep, graph)))
        AddThroughGetters(*viewOf(), graph);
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
    const uint64_t size = objects->Size();
    LoadedGraph graph(size);
    // A data document's objects are read from their values. A kind's own
    // view is made only where it decides something: whether a value with a
    // "children" field is a kind with a list (it holds every field of the
    // kind; every such kind holds "children", present or phantom).
    const XArrayData* values = ObjectValues(*objects);
    for (uint64_t i = 0; i < size; ++i) {
        // Get makes a new view; the face lives as long as it.
        shared_ptr<IZObject> object;
        const auto viewOf = [&] {
            if (!object)
                object = objects->Get(i);
            return object;
        };
        AddObject(values ? values->elements[i].get() : nullptr, [&] { return viewOf()->GetTag(); }, viewOf, false,
                  graph);
    }
    graph.CheckNoLoopNorDeepNesting();
}

struct LoadedObjectNotes::Graph {
    // Sized for a small document; its id table grows to the objects' number
    // when it is filled.
    LoadedGraph graph{1024};
    // The values taken, in order.
    std::vector<const XTypeData*> objects;
    // The kind of each constructor name met on a value that holds every
    // field of its kind.
    std::map<std::string, ZObjectTag, std::less<>> kinds;
    // Cleared when an object could not be taken: the check then walks.
    bool whole = true;
};

LoadedObjectNotes::LoadedObjectNotes() : graph_(std::make_unique<Graph>()) {}

LoadedObjectNotes::~LoadedObjectNotes() = default;

void LoadedObjectNotes::Add(const shared_ptr<XTypeData>& object, bool namedKind) noexcept
{
    Graph& notes = *graph_;
    if (!notes.whole)
        return;
    try {
        // Made once, when the kind or the getters are needed.
        shared_ptr<IZObject> view;
        const auto viewOf = [&] {
            if (!view)
                view = ZObjectData::AsIZObjectPtr(ZObjectData::Create(object, NoOpChangeHook));
            return view;
        };
        const auto tagOf = [&] {
            if (!namedKind)
                return viewOf()->GetTag();
            const std::string& name = DataHelper::CheckXConstructor(object).constructorName;
            auto found = notes.kinds.find(name);
            if (found == notes.kinds.end())
                found = notes.kinds.emplace(name, viewOf()->GetTag()).first;
            return found->second;
        };
        AddObject(object.get(), tagOf, viewOf, true, notes.graph);
        notes.objects.push_back(object.get());
    } catch (...) {
        // Whatever went wrong, the walk meets it again in its place.
        notes.whole = false;
    }
}

void LoadedObjectNotes::Restart() noexcept
{
    try {
        graph_ = std::make_unique<Graph>();
    } catch (...) {
        // The notes then cover nothing, and the check walks.
        graph_->whole = false;
    }
}

bool LoadedObjectNotes::Cover(const IZavra& document) const
{
    const Graph& taken = *graph_;
    const XArrayData* values = taken.whole ? ObjectValues(*document.GetZObjects()) : nullptr;
    return values != nullptr && values->elements.size() == taken.objects.size() &&
           std::equal(values->elements.begin(), values->elements.end(), taken.objects.begin(),
                      [](const shared_ptr<XTypeData>& value, const XTypeData* object) { return value.get() == object; });
}

void CheckLoadedObjectGraph(const IZavra& document, const LoadedObjectNotes& notes)
{
    if (notes.Cover(document))
        notes.graph_->graph.CheckNoLoopNorDeepNesting();
    else
        CheckLoadedObjectGraph(document);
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
