// The sound and the template information, generated records: defaults,
// frozen views, staged sets, extension fields and refusals with their
// texts, as the sound and template-information tables give them.

#include "types/RecordTestSupport.h"

#include "zdom2/defaults/DefaultFontData.h"
#include "zdom2/defaults/DefaultTemplateInfoData.h"
#include "zdom2/mirror/MirrorSound.h"
#include "zdom2/mirror/MirrorTemplateInfo.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/Sound.h"
#include "zdom2/types/SoundData.h"
#include "zdom2/types/TemplateInfo.h"
#include "zdom2/types/TemplateInfoData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zdom2 {
namespace sound_template_info_test {

using namespace record_testing;
using test_support::ErrorOf;
using NameList = std::vector<std::string>;

TEST(SoundTest, DefaultsFrozenViewsAndStagedSets)
{
    const auto data = CreateDefaultSoundData();
    // The length is a plain number with a default of 0, while the five texts below are optional
    // and start as Nothing.
    EXPECT_EQ(data->GetMediaLength(), 0);
    for (const auto& field : {data->GetAssetSourceFilename(), data->GetAudioType(), data->GetOfflineAssetId(),
                              data->GetOnlineAssetId(), data->GetOnlineAssetUrl()})
        EXPECT_FALSE(field->IsJust());
    // With no extension fields the getter gives null, not an empty set, so callers must test
    // before they use it.
    EXPECT_EQ(data->GetXFields(), nullptr);

    Opened<ISound, Sound, SoundPatch> opened(*data, &MirrorSound);
    const auto live = opened.LiveView();
    EXPECT_EQ(live->GetXFields(), nullptr);
    // Both sets are only staged: the live view can read them, but the session time stays at 0
    // until a flush.
    live->SetMediaLength(12);
    live->SetAudioType(*CreateJustMaybeStringData("mp3"));
    EXPECT_EQ(opened.Now(), 0);
    // Freezing flushes the pending stages first.
    const auto frozen = live->InternalFreeze();
    // The two staged sets became one state at time 1, and the frozen view is tied to that time.
    EXPECT_EQ(frozen->GetTime().Value(), 1);
    // Staged after the freeze, so the live view reads 20 while the frozen one keeps 12.
    live->SetMediaLength(20);
    EXPECT_EQ(frozen->GetMediaLength(), 12);
    EXPECT_EQ(Text(frozen->GetAudioType()), "just mp3");
    EXPECT_EQ(live->GetMediaLength(), 20);
    EXPECT_EQ(ErrorOf([&] { frozen->SetMediaLength(1); }), "SetProductField called on frozen object");

    // An extension field named like a schema field replaces it.
    XFieldsData extra;
    // The schema field is optional, so its replacement must be wrapped in Just as well; the typed
    // getter then reads it like a value set normally.
    extra.Set("audioType", Just(Str("ogg")));
    data->SetXFields(extra);
    EXPECT_EQ(Text(data->GetAudioType()), "just ogg");
    // Construction accepts a field of the wrong kind. The mismatch is noticed when the getter
    // converts the value.
    const SoundData wrong(Record("sound", {{"mediaLength", Str("long")}}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { wrong.GetMediaLength(); }), "XConvert::CheckXInt: GetTag() != XTypeTag::INT");
    int hooks = 0;
    // The wrapped value is a constructor, not a record. The setter must refuse it before calling
    // the hook, or listeners would be told of a change that never happened.
    SoundData notRecord(shared_ptr<XTypeData>(new XConstructorData("sound", "sound", zdom2::make_shared<XFieldsData>(),
                                                                   zdom2::make_shared<XFieldsData>())),
                        [&hooks] { ++hooks; });
    EXPECT_EQ(ErrorOf([&] { notRecord.SetMediaLength(3); }),
              "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
    EXPECT_EQ(hooks, 0);
}

TEST(TemplateInfoTest, FieldsExtensionFieldsAndAMissingField)
{
    const auto data = CreateDefaultTemplateInfoData("base", "theme");
    EXPECT_EQ(data->GetXFields(), nullptr);
    Opened<ITemplateInfo, TemplateInfo, TemplateInfoPatch> opened(*data, &MirrorTemplateInfo);
    const auto live = opened.LiveView();
    // Frozen before the set, so it must go on reading "base" after the live view has moved to
    // "base-2".
    const auto frozen = live->InternalFreeze();
    live->SetBaseId("base-2");
    EXPECT_EQ(frozen->GetBaseId(), "base");
    EXPECT_EQ(live->GetBaseId(), "base-2");
    XFieldsData extra;
    extra.Set("legacy", Int(1));
    data->SetXFields(extra);
    // Only the extension field is listed; "baseId" and "themeId" are schema fields and are left
    // out.
    EXPECT_EQ(Names(data->GetXFields()), NameList{"legacy"});

    // A record that lacks "themeId": the lookup fails before the hook runs.
    const TemplateInfoData partial(Record("templateInfo", {{"baseId", Str("b")}}), NoOpChangeHook);
    SessionImpl session;
    // Built by hand because the record needs no fields anywhere: the schema fields and both sets
    // of extension fields, present and phantom, are empty. A themeId found in the phantom set
    // would not trigger the refusal.
    const auto timeline = zdom2::make_shared<RecordTimeline>(
        Time(0),
        shared_ptr<XTypeRecord>(new XProductRecord(
            "templateInfo", zdom2::make_shared<XFieldsRecord>(),
            zdom2::make_shared<NonVanillaFieldsTimeline>(
                Time(0),
                zdom2::make_shared<NonVanillaFields>(zdom2::make_shared<XFieldsRecord>(),
                                                     zdom2::make_shared<XFieldsRecord>()),
                0))),
        1);
    int hooks = 0;
    // Assembled directly from its parts so that a counting change hook can be passed in.
    TemplateInfo lacking(Time::NOW, zdom2::make_shared<ImplFields<TemplateInfoPatch>>(
                                        timeline, &session, [&hooks] { ++hooks; },
                                        CreatePatch<shared_ptr<TemplateInfoPatch>>(), false));
    EXPECT_EQ(ErrorOf([&] { lacking.SetThemeId("t"); }),
              "GetXFieldsPrimitiveFieldTimeline: field themeId not present and not phantom");
    EXPECT_EQ(hooks, 0);
    // The data side refuses the same gap with its own text, on a read instead of a set.
    EXPECT_EQ(ErrorOf([&] { partial.GetThemeId(); }), "Field themeId not present and has no default");
}

}  // namespace sound_template_info_test
} // namespace zdom2
