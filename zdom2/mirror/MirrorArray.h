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
#include "zdom2/runtime/XTypeRecord.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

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

} // namespace zdom2
