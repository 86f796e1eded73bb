#pragma once

// Random field layouts of a session value, for the tests of the live
// getters and kind checks: which names a value declares and which it holds
// among its extension fields, present or phantom.

#include "zdom2/runtime/XTypeRecord.h"

#include <random>
#include <string>
#include <vector>

namespace zdom2::random_fields {

// Every name a value in these tests may hold: shared prefixes, upper case,
// the empty name and a byte above 127, so that a guess at a neighbour's
// place or a walk along sorted names meets a name that sorts next to it.
inline const std::vector<std::string> kAlphabet = {"", "a", "ab", "abc", "B", "b", "Z", "size", "sizes", "\xff"};

inline shared_ptr<RecordTimeline> Leaf(int id)
{
    return zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(id)), id);
}

struct FieldMaps {
    shared_ptr<XFieldsRecord> declared = zdom2::make_shared<XFieldsRecord>();
    shared_ptr<XFieldsRecord> present = zdom2::make_shared<XFieldsRecord>();
    shared_ptr<XFieldsRecord> phantom = zdom2::make_shared<XFieldsRecord>();
    shared_ptr<NonVanillaFieldsTimeline> extension;
};

// Each name of the alphabet declared (three chances in outOf), present
// among the extension fields (one), phantom (one) or absent (the rest).
// id numbers the timelines made and is left at the last.
inline FieldMaps RandomFieldMaps(std::mt19937& random, unsigned outOf, int& id)
{
    FieldMaps maps;
    for (const std::string& name : kAlphabet) {
        const unsigned roll = random() % outOf;
        if (roll < 3)
            (*maps.declared)[name] = Leaf(++id);
        else if (roll < 4)
            (*maps.present)[name] = Leaf(++id);
        else if (roll < 5)
            (*maps.phantom)[name] = Leaf(++id);
    }
    maps.extension = zdom2::make_shared<NonVanillaFieldsTimeline>(
        Time(0), zdom2::make_shared<NonVanillaFields>(maps.present, maps.phantom), ++id);
    return maps;
}

} // namespace zdom2::random_fields
