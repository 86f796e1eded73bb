/*
 * Assembles the document root from the inside out: the nested defaults are built first as typed
 * objects, and their generic values become fields of the root's present set. The typed root is
 * made last, over a generic record whose present and phantom sets are already filled.
 */
#include "zdom2/defaults/DefaultDocumentData.h"

#include "zdom2/defaults/DefaultBackgroundData.h"
#include "zdom2/defaults/DefaultOverviewData.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

#include <vector>

namespace zdom2 {

namespace {

shared_ptr<XTypeData> EmptyArray() { return zdom2::make_shared<XArrayData>(std::vector<shared_ptr<XTypeData>>()); }
// The null element is what makes the optional value hold nothing.
shared_ptr<XTypeData> Nothing() { return zdom2::make_shared<XMaybeData>(nullptr); }

} // namespace

shared_ptr<ZavraData> CreateDefaultZavraData()
{
    auto present = zdom2::make_shared<XFieldsData>();
    present->Set("aspectRatio", zdom2::make_shared<XEnumData>("AspectRatio", "off"));
    // Only the generic value goes into the root; the pointer to the typed background is a
    // temporary that is released at the end of the statement.
    present->Set("background", CreateDefaultBackgroundData()->GetXTypeData());
    present->Set("backgroundSound", Nothing());
    present->Set("documentStyle", CreateDefaultDocumentStyleData()->GetXTypeData());
    present->Set("logo", Nothing());
    present->Set("overview", CreateDefaultOverviewData()->GetXTypeData());
    present->Set("path", EmptyArray());
    present->Set("templateInfo", Nothing());
    present->Set("zObjects", EmptyArray());
    auto phantom = zdom2::make_shared<XFieldsData>();
    // The empty name set says that no field is stated, so the document kind is stored as a phantom
    // field, which DeepEqual does not compare.
    AddMissingZavraFields(phantom, {});
    const auto record = zdom2::make_shared<XProductData>("zavra", present, phantom);
    return zdom2::make_shared<ZavraData>(record, NoOpChangeHook);
}

shared_ptr<DocumentStyleData> CreateDefaultDocumentStyleData()
{
    auto present = zdom2::make_shared<XFieldsData>();
    // Each name gets an array of its own, so the three lists can be filled independently.
    for (const char* name : {"fontClasses", "fontFamilies", "styleDeclarations"})
        present->Set(name, EmptyArray());
    const auto record = shared_ptr<XTypeData>(
        new XProductData("documentStyle", present, zdom2::make_shared<XFieldsData>()));
    return zdom2::make_shared<DocumentStyleData>(record, NoOpChangeHook);
}

} // namespace zdom2
