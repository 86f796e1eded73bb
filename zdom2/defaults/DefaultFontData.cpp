/*
 * Builds each default in two steps: a list of field names and values goes through NewRecord, which
 * makes the generic record, and the typed object is then made over it. The value helpers return a
 * new object on every call, so no two fields share one. The only generic value that comes from
 * outside is the face array of a font family.
 */
#include "zdom2/defaults/DefaultFontData.h"

#include "zdom2/types/DataHelper.h"
#include "zdom2/types/DataRecord.h"

#include <utility>
#include <vector>

namespace zdom2 {

namespace {

using FieldList = std::vector<std::pair<std::string, shared_ptr<XTypeData>>>;

// A record of the given present fields (stored in list order) and no
// phantom fields.
shared_ptr<XTypeData> NewRecord(const std::string& name, const FieldList& fields)
{
    auto present = zdom2::make_shared<XFieldsData>();
    // The lists below name their fields in ascending byte order, for example fontSrc, fontStyle,
    // fontWeight, and the Set calls follow that order.
    for (const auto& [field, value] : fields)
        present->Set(field, value);
    return zdom2::make_shared<XProductData>(name, present, zdom2::make_shared<XFieldsData>());
}

shared_ptr<XTypeData> NewString(const std::string& text) { return zdom2::make_shared<XStringData>(text); }
// Takes the enumeration's name first and the value's text second; both are plain strings, so the
// compiler cannot catch a swapped or misspelt one.
shared_ptr<XTypeData> NewEnum(const std::string& enumeration, const std::string& text)
{
    return zdom2::make_shared<XEnumData>(enumeration, text);
}
shared_ptr<XTypeData> NewNothing() { return zdom2::make_shared<XMaybeData>(nullptr); }

} // namespace

shared_ptr<FontFamilyData> CreateDefaultFontFamilyData(const shared_ptr<ArrayFontFaceData>& fontFaces)
{
    // HeldValue runs while the field list is being built, so a null face array throws before any
    // record exists.
    const auto record = NewRecord("fontFamily", {{"fontFaces", HeldValue(fontFaces)}, {"name", NewString("default")}});
    return zdom2::make_shared<FontFamilyData>(record, NoOpChangeHook);
}

shared_ptr<FontFaceData> CreateDefaultFontFaceData(const std::string& fontSrc)
{
    const auto record = NewRecord("fontFace", {{"fontSrc", NewString(fontSrc)},
                                               {"fontStyle", NewEnum("FontStyle", "normal")},
                                               {"fontWeight", NewEnum("FontWeight", "normal")}});
    return zdom2::make_shared<FontFaceData>(record, NoOpChangeHook);
}

shared_ptr<FontClassData> CreateDefaultFontClassData(const std::string& name)
{
    // The family text "default" is the same name that CreateDefaultFontFamilyData gives its
    // family, so a class and a family that both keep their defaults match by name. Changing one
    // text without the other breaks that match.
    const auto record = NewRecord("fontClass", {{"fontFamily", NewString("default")},
                                                {"fontStyle", NewEnum("FontStyle", "normal")},
                                                {"fontWeight", NewEnum("FontWeight", "normal")},
                                                {"name", NewString(name)}});
    return zdom2::make_shared<FontClassData>(record, NoOpChangeHook);
}

shared_ptr<SoundData> CreateDefaultSoundData()
{
    // Five fields hold Nothing, which is distinct from an empty string; only mediaLength has a
    // concrete value, the integer 0.
    const auto record = NewRecord("sound", {{"assetSourceFilename", NewNothing()},
                                            {"audioType", NewNothing()},
                                            {"mediaLength", zdom2::make_shared<XIntData>(0)},
                                            {"offlineAssetId", NewNothing()},
                                            {"onlineAssetId", NewNothing()},
                                            {"onlineAssetUrl", NewNothing()}});
    return zdom2::make_shared<SoundData>(record, NoOpChangeHook);
}

} // namespace zdom2
