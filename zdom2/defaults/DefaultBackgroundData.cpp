/*
 * Builds the background as a generic record wrapped in a typed object, and separately fills the
 * document kind into a phantom set that the caller owns.
 */
#include "zdom2/defaults/DefaultBackgroundData.h"

#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

#include <vector>

namespace zdom2 {

namespace {

// A new array on each call keeps layers and styleClasses apart, so filling one leaves the other
// empty.
shared_ptr<XTypeData> EmptyArray() { return zdom2::make_shared<XArrayData>(std::vector<shared_ptr<XTypeData>>()); }

} // namespace

shared_ptr<BackgroundData> CreateDefaultBackgroundData()
{
    auto present = zdom2::make_shared<XFieldsData>();
    present->Set("layerType", zdom2::make_shared<XEnumData>("BackgroundLayerType", "opaque"));
    present->Set("layers", EmptyArray());
    present->Set("styleClasses", EmptyArray());
    const auto record = zdom2::make_shared<XProductData>("background", present, zdom2::make_shared<XFieldsData>());
    return zdom2::make_shared<BackgroundData>(record, NoOpChangeHook);
}

void AddMissingZavraFields(const shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present)
{
    // When present names the field, phantom is left exactly as it was; an entry already there is
    // not removed.
    if (present.count("zavraType") == 0)
        phantom->Set("zavraType", zdom2::make_shared<XEnumData>("ZavraType", "kolvo"));
}

} // namespace zdom2
