#include "zdom2/types/LiveReadAhead.h"

#include <cstdint>

namespace zdom2 {

namespace {

// The distance ahead of the walk at which each level is asked for: the
// deeper the level, the nearer, so that each is read from the one above it
// once that has arrived.
constexpr size_t kTimelineAhead = 13;
constexpr size_t kRecordAhead = 11;
constexpr size_t kMapsAhead = 10;
constexpr size_t kEntriesAhead = 9;
constexpr size_t kFieldTimelinesAhead = 7;
constexpr size_t kFieldRecordsAhead = 6;
constexpr size_t kContentsAhead = 5;
constexpr size_t kContentListsAhead = 4;
constexpr size_t kContentTimelinesAhead = 3;
constexpr size_t kContentRecordsAhead = 2;
// The elements of an array field asked for: a few lines' worth.
constexpr size_t kContentElements = 8;

template <typename T>
const T* Current(const Timeline<T>* timeline)
{
    return timeline == nullptr ? nullptr : &timeline->frames.back().value;
}

const XTypeRecord* CurrentRecord(const RecordTimeline* timeline)
{
    const shared_ptr<XTypeRecord>* value = Current(timeline);
    return value == nullptr ? nullptr : value->get();
}

// Asks for every line of bytes bytes at address: a timeline or a record
// spans two lines more often than not, and the pointers read next may sit
// in the second.
void PrefetchSpan(const void* address, size_t bytes)
{
    if (address == nullptr)
        return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(address) & ~uintptr_t{63};
    const uintptr_t last = reinterpret_cast<uintptr_t>(address) + bytes - 1;
    for (uintptr_t line = first; line <= last; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

template <typename T>
void Prefetch(const T* object)
{
    PrefetchSpan(object, sizeof(T));
}

// A record whose shape is not read yet (that would wait for it): the size
// of the largest shape a walk reads through.
void PrefetchRecord(const XTypeRecord* record)
{
    PrefetchSpan(record, sizeof(XConstructorRecord));
}

// The field maps of one element's record.
struct Maps {
    const XFieldsRecord* declared = nullptr;
    const NonVanillaFieldsTimeline* extension = nullptr;
};

Maps MapsOf(const XTypeRecord* record)
{
    if (record == nullptr)
        return {};
    switch (record->GetTag()) {
    case XTypeTag::RECORD: {
        const auto* product = static_cast<const XProductRecord*>(record);
        return {product->fields.get(), product->nonVanillaFields.get()};
    }
    case XTypeTag::CONSTRUCTOR: {
        const auto* constructor = static_cast<const XConstructorRecord*>(record);
        return {constructor->fields.get(), constructor->nonVanillaFields.get()};
    }
    default:
        return {};
    }
}

Maps MapsAt(const RecordTimelineVector& elements, size_t at)
{
    return at < elements.size() ? MapsOf(CurrentRecord(elements[at].get())) : Maps{};
}

const NonVanillaFields* ExtensionOf(const Maps& maps)
{
    const shared_ptr<NonVanillaFields>* value = Current(maps.extension);
    return value == nullptr ? nullptr : value->get();
}

// Calls visit with the timeline of every field of the element: declared,
// present and phantom.
template <typename Visit>
void ForEachField(const Maps& maps, const Visit& visit)
{
    if (maps.declared != nullptr) {
        for (const auto& entry : *maps.declared)
            visit(entry.second.get());
    }
    if (const NonVanillaFields* extension = ExtensionOf(maps)) {
        for (const XFieldsRecord* map : {extension->present.get(), extension->phantom.get()}) {
            if (map == nullptr)
                continue;
            for (const auto& entry : *map)
                visit(entry.second.get());
        }
    }
}

// The timelines an array or optional field's record holds, by visit.
template <typename Visit>
void ForEachContent(const XTypeRecord* record, const Visit& visit)
{
    if (record == nullptr)
        return;
    const XTypeTag tag = record->GetTag();
    if (tag == XTypeTag::MAYBE) {
        visit(static_cast<const XMaybeRecord*>(record)->element.get());
    } else if (tag == XTypeTag::ARRAY) {
        const RecordTimelineVector* list = static_cast<const XArrayRecord*>(record)->elements.get();
        if (list == nullptr)
            return;
        const size_t count = list->size() < kContentElements ? list->size() : kContentElements;
        for (size_t i = 0; i < count; ++i)
            visit((*list)[i].get());
    }
}

} // namespace

void ReadAheadRecords(const RecordTimelineVector& elements, size_t index)
{
    const size_t size = elements.size();
    if (index + kTimelineAhead < size)
        Prefetch(elements[index + kTimelineAhead].get());
    if (index + kRecordAhead < size)
        PrefetchRecord(CurrentRecord(elements[index + kRecordAhead].get()));
    // An array of single values (or of records too few to walk) has no
    // deeper levels worth the asking.
    if (index + kContentRecordsAhead >= size || MapsAt(elements, index).declared == nullptr)
        return;
    {
        const Maps maps = MapsAt(elements, index + kMapsAhead);
        Prefetch(maps.declared);
        Prefetch(maps.extension);
    }
    {
        const Maps maps = MapsAt(elements, index + kEntriesAhead);
        if (maps.declared != nullptr)
            maps.declared->Prefetch();
        if (maps.extension != nullptr)
            Prefetch(Current(maps.extension)->get());
    }
    {
        // The declared fields' timelines, and the extension maps.
        const Maps maps = MapsAt(elements, index + kFieldTimelinesAhead);
        if (maps.declared != nullptr) {
            for (const auto& entry : *maps.declared)
                Prefetch(entry.second.get());
        }
        if (const NonVanillaFields* extension = ExtensionOf(maps)) {
            Prefetch(extension->present.get());
            Prefetch(extension->phantom.get());
        }
    }
    {
        // The declared fields' records, and the extension maps' entries.
        const Maps maps = MapsAt(elements, index + kFieldRecordsAhead);
        if (maps.declared != nullptr) {
            for (const auto& entry : *maps.declared)
                PrefetchRecord(CurrentRecord(entry.second.get()));
        }
        if (const NonVanillaFields* extension = ExtensionOf(maps)) {
            if (extension->present)
                extension->present->Prefetch();
            if (extension->phantom)
                extension->phantom->Prefetch();
        }
    }
    {
        // What the array and optional fields hold; the extension fields'
        // timelines.
        const Maps maps = MapsAt(elements, index + kContentsAhead);
        if (maps.declared != nullptr) {
            for (const auto& entry : *maps.declared) {
                const XTypeRecord* record = CurrentRecord(entry.second.get());
                if (record == nullptr)
                    continue;
                const XTypeTag tag = record->GetTag();
                if (tag == XTypeTag::ARRAY)
                    Prefetch(static_cast<const XArrayRecord*>(record)->elements.get());
                else if (tag == XTypeTag::MAYBE)
                    Prefetch(static_cast<const XMaybeRecord*>(record)->element.get());
            }
        }
        if (const NonVanillaFields* extension = ExtensionOf(maps)) {
            for (const XFieldsRecord* map : {extension->present.get(), extension->phantom.get()}) {
                if (map == nullptr)
                    continue;
                for (const auto& entry : *map)
                    Prefetch(entry.second.get());
            }
        }
    }
    {
        // The lists of the array fields; the extension fields' records, and
        // what the optional ones hold.
        const Maps maps = MapsAt(elements, index + kContentListsAhead);
        ForEachField(maps, [](const RecordTimeline* field) {
            const XTypeRecord* record = CurrentRecord(field);
            if (record == nullptr)
                return;
            if (record->GetTag() == XTypeTag::ARRAY) {
                const RecordTimelineVector* list = static_cast<const XArrayRecord*>(record)->elements.get();
                if (list != nullptr && !list->empty()) {
                    const size_t count = list->size() < kContentElements ? list->size() : kContentElements;
                    PrefetchSpan(list->data(), count * sizeof(list->front()));
                }
            } else {
                PrefetchRecord(record);
            }
        });
    }
    {
        const Maps maps = MapsAt(elements, index + kContentTimelinesAhead);
        ForEachField(maps, [](const RecordTimeline* field) {
            ForEachContent(CurrentRecord(field), [](const RecordTimeline* content) { Prefetch(content); });
        });
    }
    {
        const Maps maps = MapsAt(elements, index + kContentRecordsAhead);
        ForEachField(maps, [](const RecordTimeline* field) {
            ForEachContent(CurrentRecord(field),
                           [](const RecordTimeline* content) { PrefetchRecord(CurrentRecord(content)); });
        });
    }
}

} // namespace zdom2
