/*
 * Builds the overview and logo records out of optional values that hold nothing, empty class lists
 * and false flags. The overview spreads its fields over two sets: four are stored as present,
 * while usesChapters reaches the phantom set through the filler. Since the filler can also be
 * called by itself, its default for usesChapters is written in one place only.
 */
#include "zdom2/defaults/DefaultOverviewData.h"

#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

#include <vector>

namespace zdom2 {

namespace {

shared_ptr<XTypeData> Nothing() { return zdom2::make_shared<XMaybeData>(nullptr); }
shared_ptr<XTypeData> EmptyArray() { return zdom2::make_shared<XArrayData>(std::vector<shared_ptr<XTypeData>>()); }

shared_ptr<XTypeData> NewRecord(const std::string& name, const shared_ptr<XFieldsData>& present,
                                const shared_ptr<XFieldsData>& phantom)
{
    return zdom2::make_shared<XProductData>(name, present, phantom);
}

} // namespace

shared_ptr<OverviewData> CreateDefaultOverviewData()
{
    auto present = zdom2::make_shared<XFieldsData>();
    present->Set("minimumScale", Nothing());
    present->Set("smartStructure", Nothing());
    present->Set("styleClasses", EmptyArray());
    // Agrees with smartStructure above, which holds nothing that could be used.
    present->Set("usesSmartStructure", zdom2::make_shared<XBoolData>(false));
    auto phantom = zdom2::make_shared<XFieldsData>();
    // No names are passed as stated, so the filler's condition holds and the phantom set ends up
    // with exactly one entry.
    AddMissingOverviewFields(phantom, {});
    return zdom2::make_shared<OverviewData>(NewRecord("overview", present, phantom), NoOpChangeHook);
}

void AddMissingOverviewFields(const shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present)
{
    // If present holds only "minimumScale", false is stored; if it holds "usesChapters", phantom
    // is not touched.
    if (present.count("usesChapters") == 0)
        phantom->Set("usesChapters", zdom2::make_shared<XBoolData>(false));
}

shared_ptr<LogoData> CreateDefaultLogoData()
{
    auto present = zdom2::make_shared<XFieldsData>();
    // Nothing() runs once per name, so the four fields hold separate objects.
    for (const char* field : {"assetSourceFilename", "offlineAssetId", "onlineAssetId", "onlineAssetUrl"})
        present->Set(field, Nothing());
    present->Set("styleClasses", EmptyArray());
    return zdom2::make_shared<LogoData>(NewRecord("logo", present, zdom2::make_shared<XFieldsData>()),
                                        NoOpChangeHook);
}

} // namespace zdom2
