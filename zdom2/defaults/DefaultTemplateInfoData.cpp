#include "zdom2/defaults/DefaultTemplateInfoData.h"

#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

namespace zdom2 {

shared_ptr<TemplateInfoData> CreateDefaultTemplateInfoData(const std::string& baseId, const std::string& themeId)
{
    const auto present = zdom2::make_shared<XFieldsData>();
    present->Set("baseId", shared_ptr<XTypeData>(new XStringData(baseId)));
    present->Set("themeId", shared_ptr<XTypeData>(new XStringData(themeId)));
    const shared_ptr<XTypeData> record(new XProductData("templateInfo", present, zdom2::make_shared<XFieldsData>()));
    return zdom2::make_shared<TemplateInfoData>(record, NoOpChangeHook);
}

} // namespace zdom2
