/*
 * Copies a document in part, with ids kept, or whole, with ids replaced. The partial copy first
 * works out the full set of ids by walking child lists breadth first, then filters the source's
 * objects and style declarations by that set. The whole copy first gives every object a new id and
 * then lets CopyZavraWithNewIds rewrite the document through the finished map. Both settle their
 * ids before copying anything.
 */
#include "zdom2/document/DocumentCopies.h"

#include "zdom2/copy/CopyWithNewIds.h"
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/document/ObjectGraph.h"
#include "zdom2/session/SessionImpl.h"

#include <deque>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace zdom2 {

namespace {

// Position of each canvas object in the source's array, by id.
std::map<std::string, uint64_t> IndexObjects(const IArrayZObject& objects)
{
    std::map<std::string, uint64_t> positions;
    for (uint64_t i = 0; i < objects.Size(); ++i) {
        const std::string id = objects.Get(i)->GetId();
        // emplace does not overwrite, so a second object with the same id shows up here as a
        // failed insertion.
        if (!positions.emplace(id, i).second)
            throw std::runtime_error("Object id " + id + " is not unique");
    }
    return positions;
}

// The requested ids and every id below them. Each id is expanded once, so
// a child list that leads back to a taken object ends the walk.
std::set<std::string> Selection(const IArrayZObject& objects, const std::set<std::string>& ids)
{
    // Indexing reads the whole source, so a repeated id fails the copy even when it lies outside
    // the selection.
    const std::map<std::string, uint64_t> positions = IndexObjects(objects);
    std::deque<std::string> queue(ids.begin(), ids.end());
    std::set<std::string> selection;
    while (!queue.empty()) {
        const std::string id = queue.front();
        queue.pop_front();
        // Example: a lists b and c, and b lists a. The queue goes a; b, c; c, a; a, and the last a
        // is skipped here, leaving a, b and c.
        if (!selection.insert(id).second)
            continue;
        const auto position = positions.find(id);
        if (position == positions.end())
            throw std::runtime_error("Object with id " + id + " does not exist.");
        if (const auto parent = AsHasChildren(objects.Get(position->second))) {
            const auto children = parent->GetChildren();
            for (uint64_t i = 0; i < children->Size(); ++i)
                queue.push_back(children->Get(i));
        }
    }
    return selection;
}

bool NamesSelectedObject(const SimpleSelector& selector, const std::set<std::string>& selection)
{
    const std::string text = selector.ToString();
    // Only id selectors count: "#ab" is looked up as "ab", while element and class selectors are
    // never carried into a partial copy.
    return !text.empty() && text[0] == '#' && selection.count(text.substr(1)) != 0;
}

// Eight draws in the range of the C library's rand(), from a generator
// seeded once per process from the entropy source, so that two runs do not
// hand out the same "fresh" ids.
std::string NewId()
{
    // The generator's state carries on from call to call without a lock, so calls must stay on one
    // thread.
    static std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    // Both bounds are included, so each value carries 31 random bits.
    std::uniform_int_distribution<uint32_t> range(0, 0x7fffffffu);
    std::vector<uint32_t> values(8);
    for (auto& value : values)
        value = range(generator);
    return SessionImpl::FormatId(values);
}

} // namespace

shared_ptr<ZavraData> CopyObjectsById(const IZavra& source, const std::set<std::string>& ids)
{
    // Only the objects and the document style are replaced below; the path, background and other
    // parts keep their defaults.
    const auto result = CreateDefaultZavraData();
    const auto objects = source.GetZObjects();
    const std::set<std::string> selection = Selection(*objects, ids);

    const auto copies = CreateEmptyArrayZObjectData();
    // Walks the source rather than the selection, whose set order is by id, to keep the source's
    // order.
    for (uint64_t i = 0; i < objects->Size(); ++i) {
        const auto object = objects->Get(i);
        if (selection.count(object->GetId()) != 0)
            copies->PushBack(CopyZObjectWithNewIds(*object, nullptr));
    }
    result->SetZObjects(copies);

    const auto declarations = CreateEmptyArrayStyleDeclarationData();
    const auto sourceDeclarations = source.GetDocumentStyle()->GetStyleDeclarations();
    for (uint64_t i = 0; i < sourceDeclarations->Size(); ++i) {
        const auto declaration = sourceDeclarations->Get(i);
        if (NamesSelectedObject(declaration->GetStyleSelector(), selection))
            declarations->PushBack(CopyStyleDeclarationWithNewIds(*declaration, nullptr));
    }
    const auto style = CreateDefaultDocumentStyleData();
    style->SetStyleDeclarations(declarations);
    result->SetDocumentStyle(style);
    return result;
}

shared_ptr<ZavraData> CopyWithNewIds(const IZavra& source)
{
    // The map must be complete before copying starts, because an object may refer to one that
    // comes later in the array.
    IdRemapMap map;
    std::set<std::string> handedOut;
    const auto objects = source.GetZObjects();
    for (uint64_t i = 0; i < objects->Size(); ++i) {
        const std::string old = objects->Get(i)->GetId();
        std::string id = NewId();
        // Draws again on a repeat within this copy; the source's own ids are not compared.
        while (handedOut.count(id) != 0)
            id = NewId();
        handedOut.insert(id);
        map[old] = id;
    }
    return CopyZavraWithNewIds(source, &map);
}

} // namespace zdom2
