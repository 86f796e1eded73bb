#pragma once

// Documents written as short descriptions for the object-graph and copy
// tests: canvas objects by kind name, id and child ids, path steps by
// target, built from the default data as the XML reader builds them.

#include "types/SumTestSupport.h"
#include "types/ZObjectValueSupport.h"
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/defaults/DefaultPathStepData.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/types/ArrayPathStepData.h"
#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/PathStepData.h"
#include "zdom2/types/ZObjectData.h"
#include "zdom2/types/ZObjectXConstructorData.h"
#include "zdom2/types/ZavraData.h"

#include <string>
#include <vector>

namespace zdom2::document_testing {

struct ObjectSpec {
    // "group", "square" (both with children), "line" (none), "generic
    // <kind>" (a kind given as a generic value with all its properties, as
    // a document's xConstructor may give it), "incomplete <kind>" (the same
    // with only an id and children, which stays the generic kind), "no id"
    // (an unknown kind without an id), or any other text: a kind the schema
    // lacks.
    std::string kind;
    std::string id;
    std::vector<std::string> children;
};

// A target, "" for a fly-to-overview step, "?" for a step kind the schema
// lacks.
using StepSpec = std::string;

inline shared_ptr<ArrayRefData> Refs(const std::vector<std::string>& ids)
{
    const auto array = CreateEmptyArrayRefData();
    for (const std::string& id : ids)
        array->PushBack(id);
    return array;
}

inline shared_ptr<ZObjectData> MakeObject(const ObjectSpec& spec)
{
    if (spec.kind == "group") {
        const auto group = CreateDefaultZGroupData(spec.id);
        group->SetChildren(Refs(spec.children));
        return group;
    }
    if (spec.kind == "square") {
        const auto square = CreateDefaultZSquareData(spec.id);
        square->SetChildren(Refs(spec.children));
        return square;
    }
    if (spec.kind == "line")
        return CreateDefaultZLineData(spec.id);
    if (spec.kind == "no id")
        return ZObjectData::Create(sum_testing::Constructor("zObject", "zSpiral", {}), NoOpChangeHook);
    if (spec.kind.rfind("generic ", 0) == 0)
        return zdom2::make_shared<ZObjectXConstructorData>(
            sum_testing::KindValue(spec.kind.substr(8), {{"id", record_testing::Str(spec.id)},
                                                         {"children", Refs(spec.children)->GetXTypeData()}}),
            NoOpChangeHook);
    if (spec.kind.rfind("incomplete ", 0) == 0)
        return zdom2::make_shared<ZObjectXConstructorData>(
            sum_testing::Constructor("zObject", spec.kind.substr(11),
                                     {{"id", record_testing::Str(spec.id)},
                                      {"children", Refs(spec.children)->GetXTypeData()}}),
            NoOpChangeHook);
    return ZObjectData::Create(sum_testing::Constructor("zObject", spec.kind,
                                                        {{"id", record_testing::Str(spec.id)},
                                                         {"children", Refs(spec.children)->GetXTypeData()}}),
                               NoOpChangeHook);
}

inline shared_ptr<PathStepData> MakeStep(const StepSpec& target)
{
    if (target.empty())
        return CreateDefaultFlyToOverviewData();
    if (target == "?")
        return PathStepData::Create(sum_testing::Constructor("pathStep", "flyAround", {}), NoOpChangeHook);
    return CreateDefaultFlyToObjectData(target);
}

inline shared_ptr<ZavraData> MakeDocument(const std::vector<ObjectSpec>& objects, const std::vector<StepSpec>& path = {})
{
    const auto document = CreateDefaultZavraData();
    // One array value made at once: appending one by one copies the array
    // each time.
    std::vector<shared_ptr<XTypeData>> elements;
    for (const ObjectSpec& spec : objects)
        elements.push_back(MakeObject(spec)->GetXTypeData());
    document->SetZObjects(
        zdom2::make_shared<ArrayZObjectData>(shared_ptr<XTypeData>(new XArrayData(elements)), NoOpChangeHook));
    const auto steps = CreateEmptyArrayPathStepData();
    for (const StepSpec& step : path)
        steps->PushBack(MakeStep(step));
    document->SetPath(steps);
    return document;
}

} // namespace zdom2::document_testing
