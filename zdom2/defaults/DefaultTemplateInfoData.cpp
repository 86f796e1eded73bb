/*
 * Builds the generic "templateInfo" record first, with both ids as string fields, and then lays
 * the typed TemplateInfoData over it; the second, empty field set is the record's phantom fields.
 */
#include "zdom2/defaults/DefaultTemplateInfoData.h"

#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

namespace zdom2 {

shared_ptr<TemplateInfoData> CreateDefaultTemplateInfoData(const std::string& baseId, const std::string& themeId)
{
    const auto present = zdom2::make_shared<XFieldsData>();
    present->Set("baseId", zdom2::make_shared<XStringData>(baseId));
    present->Set("themeId", zdom2::make_shared<XStringData>(themeId));
    const shared_ptr<XTypeData> record(new XProductData("templateInfo", present, zdom2::make_shared<XFieldsData>()));
    return zdom2::make_shared<TemplateInfoData>(record, NoOpChangeHook);
}

} // namespace zdom2
