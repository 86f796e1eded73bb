/*
 * Derives the fields of a default style block from the name sets of StyleBlockData instead of
 * listing them here: the property names become present fields and the remaining schema names
 * become phantom ones, each holding Nothing. A style declaration is then a record over a block's
 * generic value and a wrapped selector.
 */
#include "zdom2/defaults/DefaultStyleData.h"

#include "zdom2/types/DataHelper.h"
#include "zdom2/types/DataRecord.h"

namespace zdom2 {

namespace {

shared_ptr<XTypeData> NewNothing() { return zdom2::make_shared<XMaybeData>(nullptr); }

// The style block's properties that are not its vanilla fields: the
// phantom-default ones. Taken from the type's own name sets, so the schema
// stays their one source.
const std::set<std::string>& StyleBlockPhantomNames()
{
    // Computed on the first call and kept afterwards. The language runs the initialisation of a
    // local static once even if several threads arrive together, so callers on any thread can read
    // the set.
    static const std::set<std::string> names = [] {
        const RecordNameSets& sets = StyleBlockData::NameSets();
        std::set<std::string> phantom;
        // Schema minus property: with schema names a, b, c and property names a, b, only c is
        // collected.
        for (const std::string& name : sets.schema)
            if (sets.property.count(name) == 0)
                phantom.insert(name);
        return phantom;
    }();
    return names;
}

} // namespace

shared_ptr<StyleBlockData> CreateDefaultStyleBlockData()
{
    auto present = zdom2::make_shared<XFieldsData>();
    for (const std::string& name : StyleBlockData::NameSets().property)
        present->Set(name, NewNothing());
    auto phantom = zdom2::make_shared<XFieldsData>();
    // With no names passed as present, each phantom-default property counts as missing and is
    // filled.
    AddMissingStyleBlockFields(phantom, {});
    return zdom2::make_shared<StyleBlockData>(zdom2::make_shared<XProductData>("styleBlock", present, phantom),
                                              NoOpChangeHook);
}

void AddMissingStyleBlockFields(shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present)
{
    // A name found in present is skipped, not erased, so whatever phantom already held under it
    // stays.
    for (const std::string& name : StyleBlockPhantomNames())
        if (present.count(name) == 0)
            phantom->Set(name, NewNothing());
}

shared_ptr<StyleDeclarationData> CreateStyleDeclarationData(const shared_ptr<StyleBlockData>& block,
                                                            const SimpleSelector& selector)
{
    auto present = zdom2::make_shared<XFieldsData>();
    // A null block throws here, before the record is made, so no partly built declaration is
    // returned.
    present->Set("styleBlock", HeldValue(block));
    present->Set("styleSelector", MakeXSimpleSelectorData(selector));
    const auto record = shared_ptr<XTypeData>(
        new XProductData("styleDeclaration", present, zdom2::make_shared<XFieldsData>()));
    return zdom2::make_shared<StyleDeclarationData>(record, NoOpChangeHook);
}

shared_ptr<XTypeData> MakeXSimpleSelectorData(const SimpleSelector& selector)
{
    return zdom2::make_shared<XSimpleSelectorData>(selector);
}

} // namespace zdom2
