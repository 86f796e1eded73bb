#pragma once

// The whole-array mirror: an array value, read through its interface (Size,
// then Get for each index), becomes a new array record whose element
// timelines are new, opened at t, one per element in element order. Element
// timelines draw their zdomIds in index order, each after the timelines
// inside its element. A session that only reads gets every element read
// and no record. The generated MirrorArray<E> converters are instances.

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/mirror/MirrorLeaf.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/runtime/XTypeRecord.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace zdom2 {

using StringMirror = shared_ptr<XTypeRecord> (*)(SessionImpl&, Time, const std::string&);

namespace detail {

// Elements come as values (primitives) or as shared pointers to the
// element's interface (records and sums).
// mirror names the converter in the message of a null element.
template <typename T>
const T& MirroredElement(const T& value, const char*)
{
    return value;
}

template <typename T>
const T& MirroredElement(const shared_ptr<T>& element, const char* mirror)
{
    if (!element)
        throw std::invalid_argument(std::string(mirror) + ": null element");
    return *element;
}

} // namespace detail

// E is the element type the element converter takes (IGadget, std::string,
// glm::dvec2); the converter is a MirrorFunction<E> or a plain function
// (called directly, as the generated converters pass theirs). The array's
// Size is asked again before every element.
template <typename E, typename IArray, typename Converter>
shared_ptr<XTypeRecord> MirrorArray(SessionImpl& session, Time t, const IArray& value, Converter elementMirror)
{
    if (session.OnlyReads()) {
        for (uint64_t i = 0; i < value.Size(); ++i) {
            const auto element = value.Get(i);
            MakeTimeline<E>(session, elementMirror, t, detail::MirroredElement(element, "MirrorArray"));
        }
        return nullptr;
    }
    const auto elements = zdom2::make_shared_in<RecordTimelineVector>(session.Blocks());
    elements->reserve(value.Size());
    if constexpr (std::is_same_v<E, std::string> && std::is_convertible_v<Converter, StringMirror>) {
        // A string element is read by value: it moves into its record.
        if (const MovedStringMirror moving = MovingFormOf(elementMirror)) {
            for (uint64_t i = 0; i < value.Size(); ++i) {
                const shared_ptr<XTypeRecord> record = moving(session, value.Get(i));
                elements->push_back(zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, record,
                                                                          session.NextZdomId()));
            }
            return zdom2::make_shared_in<XArrayRecord>(session.Blocks(), elements);
        }
    }
    for (uint64_t i = 0; i < value.Size(); ++i) {
        const auto element = value.Get(i);
        elements->push_back(MakeTimeline<E>(session, elementMirror, t, detail::MirroredElement(element, "MirrorArray")));
    }
    return zdom2::make_shared_in<XArrayRecord>(session.Blocks(), elements);
}

namespace detail {

// The stored elements of a data array (of exactly DataArray, the generated
// data class), or null for any other array or a value that is not an
// array (whose reads then fail as they would).
template <typename DataArray, typename IArray>
const std::vector<shared_ptr<XTypeData>>* StoredElements(const IArray& value)
{
    if (typeid(value) != typeid(DataArray))
        return nullptr;
    const shared_ptr<XTypeData>& stored = static_cast<const DataArray&>(value).GetXTypeData();
    if (!stored || stored->AsXType()->GetTag() != XTypeTag::ARRAY)
        return nullptr;
    return &static_cast<const XArrayData&>(*stored).elements;
}

// The array record of a data array's stored elements, each converted by
// read as its Get converts it; see MirrorPrimitiveArray.
template <typename E, typename Converter>
shared_ptr<XTypeRecord> MirrorStoredPrimitives(SessionImpl& session, Time t,
                                               const std::vector<shared_ptr<XTypeData>>& data,
                                               Converter elementMirror, E (*read)(const XType&))
{
    const auto elements = zdom2::make_shared_in<RecordTimelineVector>(session.Blocks());
    elements->reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const shared_ptr<XTypeData>& stored = data[i];
        // A null element fails where the view's Get would.
        E element = read(stored ? *stored->AsXType() : *ToXType(stored));
        if constexpr (std::is_same_v<E, std::string> && std::is_convertible_v<Converter, StringMirror>) {
            if (const MovedStringMirror moving = MovingFormOf(elementMirror)) {
                const shared_ptr<XTypeRecord> record = moving(session, std::move(element));
                elements->push_back(
                    zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, record, session.NextZdomId()));
                continue;
            }
        }
        elements->push_back(MakeTimeline<E>(session, elementMirror, t, element));
    }
    return zdom2::make_shared_in<XArrayRecord>(session.Blocks(), elements);
}

} // namespace detail

// MirrorArray of an array of primitives. A data array (of exactly
// DataArray) has its stored elements read in place, each by read, the
// conversion its Get makes, rather than through a new view's Size and Get
// per element; the record, the ids and the failures are MirrorArray's.
template <typename E, typename DataArray, typename IArray, typename Converter>
shared_ptr<XTypeRecord> MirrorPrimitiveArray(SessionImpl& session, Time t, const IArray& value,
                                             Converter elementMirror, E (*read)(const XType&))
{
    const std::vector<shared_ptr<XTypeData>>* const data =
        session.OnlyReads() ? nullptr : detail::StoredElements<DataArray>(value);
    if (data == nullptr)
        return MirrorArray<E>(session, t, value, elementMirror);
    return detail::MirrorStoredPrimitives<E>(session, t, *data, elementMirror, read);
}

// MirrorPrimitiveArray of a data view over the stored value field (never
// null), without the view: null, with nothing made, where field is not an
// array (the view's mirror then fails as it would).
template <typename E, typename Converter>
shared_ptr<XTypeRecord> MirrorStoredPrimitiveArray(SessionImpl& session, Time t, const shared_ptr<XTypeData>& field,
                                                   Converter elementMirror, E (*read)(const XType&))
{
    if (session.OnlyReads() || field->AsXType()->GetTag() != XTypeTag::ARRAY)
        return nullptr;
    return detail::MirrorStoredPrimitives<E>(session, t, static_cast<const XArrayData&>(*field).elements,
                                             elementMirror, read);
}



// A sum's mirror of one element from its stored generic value (such as
// MirrorZObjectFromData): true with the record made, or false with
// nothing read, made or drawn.
using DataElementMirror = bool (*)(SessionImpl& session, Time t, const shared_ptr<XTypeData>& element,
                                   shared_ptr<XTypeRecord>& record);

// MirrorArray of an array of a sum. A data array (of exactly DataArray, the
// generated data class) has each element mirrored from its stored value
// by fromData where that can, and through the array's Get and the element
// converter where it cannot, in element order either way; the record, the
// ids and the failures are MirrorArray's. The stored elements are read in
// place: a data array cannot change while it is mirrored.
template <typename E, typename DataArray, typename IArray, typename Converter>
shared_ptr<XTypeRecord> MirrorSumArray(SessionImpl& session, Time t, const IArray& value, Converter elementMirror,
                                       DataElementMirror fromData)
{
    const std::vector<shared_ptr<XTypeData>>* const stored =
        session.OnlyReads() ? nullptr : detail::StoredElements<DataArray>(value);
    if (stored == nullptr)
        return MirrorArray<E>(session, t, value, elementMirror);
    const std::vector<shared_ptr<XTypeData>>& data = *stored;
    const auto elements = zdom2::make_shared_in<RecordTimelineVector>(session.Blocks());
    elements->reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        ReadAhead(data, i);
        shared_ptr<XTypeRecord> record;
        if (fromData(session, t, data[i], record)) {
            elements->push_back(
                zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, record, session.NextZdomId()));
            continue;
        }
        const auto element = value.Get(i);
        elements->push_back(MakeTimeline<E>(session, elementMirror, t, detail::MirroredElement(element, "MirrorArray")));
    }
    return zdom2::make_shared_in<XArrayRecord>(session.Blocks(), elements);
}

} // namespace zdom2
