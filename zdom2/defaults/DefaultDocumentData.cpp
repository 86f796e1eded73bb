#include "zdom2/defaults/DefaultDocumentData.h"

#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

#include <vector>

namespace zdom2 {

shared_ptr<DocumentStyleData> CreateDefaultDocumentStyleData()
{
    auto present = zdom2::make_shared<XFieldsData>();
    for (const char* name : {"fontClasses", "fontFamilies", "styleDeclarations"})
        present->Set(name, shared_ptr<XTypeData>(new XArrayData(std::vector<shared_ptr<XTypeData>>())));
    const auto record = shared_ptr<XTypeData>(
        new XProductData("documentStyle", present, zdom2::make_shared<XFieldsData>()));
    return zdom2::make_shared<DocumentStyleData>(record, NoOpChangeHook);
}

} // namespace zdom2
