// Package metadata from "zavra.json", and which export ids may name the
// package's folders.

#include "shell/ZVPortableZavraMetadata.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/foundation/TestFolder.h"

namespace zavra::shell {
namespace zvportable_zavra_metadata_test {

using test::TestFolder;

// The two flags arrive in different forms: has_voice_over as true and has_background_music as the
// number 1, and both read as set. The extra key, which the metadata has no field for, must not
// make the load fail.
TEST(PackageMetadataTest, ReadsEveryKeyOfTheFile) {
    TestFolder folder;
    test::WriteBytes(folder / "zavra.json",
                     R"({"exporter":"desktop","export_id":"abc-123","local_id":"L7","oid":"o1","title":"Zavra ü",)"
                     R"("has_voice_over":true,"has_background_music":1,"extra":[1,2]})");
    std::string error;
    const auto metadata = LoadMetadataAtPath(folder / "zavra.json", error);
    ASSERT_TRUE(metadata) << error;
    EXPECT_EQ(metadata->exporter, "desktop");
    EXPECT_EQ(metadata->exportID, "abc-123");
    EXPECT_EQ(metadata->localID, "L7");
    EXPECT_EQ(metadata->oid, "o1");
    EXPECT_EQ(metadata->title, "Zavra ü");
    EXPECT_TRUE(metadata->hasVoiceOver);
    EXPECT_TRUE(metadata->hasBackgroundMusic);
    EXPECT_EQ(PackageIdFor(metadata), "abc-123");
}

// A value of the wrong type costs just that one key, not the whole file. A flag is set by true or
// by a non-zero number, so 2.5 counts as true, while 0, null and the string "yes" leave it false.
TEST(PackageMetadataTest, AbsentAndMistypedKeysAreAbsentAndFlagsFalse) {
    const struct {
        const char* json;
        bool voiceOver;
        bool music;
    } cases[] = {
        {R"({"has_voice_over":true})", true, false},
        {R"({"has_voice_over":0,"has_background_music":null})", false, false},
        {R"({"has_voice_over":"yes","has_background_music":2.5})", false, true},
        {R"({"export_id":42,"title":null})", false, false},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        test::WriteBytes(folder / "zavra.json", c.json);
        std::string error;
        const auto metadata = LoadMetadataAtPath(folder / "zavra.json", error);
        ASSERT_TRUE(metadata) << c.json;
        EXPECT_EQ(metadata->hasVoiceOver, c.voiceOver) << c.json;
        EXPECT_EQ(metadata->hasBackgroundMusic, c.music) << c.json;
        // The last case is why this holds for the whole table: export_id is the number 42 there,
        // and it is dropped rather than turned into the text "42".
        EXPECT_FALSE(metadata->exportID) << c.json;
        EXPECT_FALSE(metadata->title) << c.json;
    }
}

// LoadMetadataAtPath has two ways to give nothing: a missing file leaves the error empty, while a
// file that exists but can't be used fills it. PackageIdFor treats both alike and makes up an id.
TEST(PackageMetadataTest, UnreadableFilesGiveNoMetadataAndAFreshId) {
    TestFolder folder;
    test::WriteBytes(folder / "broken.json", "{\"export_id\": \"abc\"");
    test::WriteBytes(folder / "array.json", "[1, 2]");
    // Nesting deeper than the parser allows is an error like any other.
    test::WriteBytes(folder / "deep.json", std::string(5000, '[') + std::string(5000, ']'));
    // The object before the stray word is complete and holds a usable id, yet the file must be
    // rejected as a whole.
    test::WriteBytes(folder / "trailing.json", R"({"export_id":"abc"} trailing)");
    const struct {
        std::string path;
        bool hasError;
    } cases[] = {{folder / "missing.json", false}, {folder / "broken.json", true}, {folder / "array.json", true},
                 {folder / "deep.json", true},     {folder / "trailing.json", true}};
    // The form of a random (version 4) UUID in capitals: the third group starts with 4 and the
    // fourth with 8, 9, A or B.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    // A set drops duplicates, so a fallback id that was constant or reused between calls would
    // leave fewer than five entries.
    std::set<std::string> ids;
    for (const auto& c : cases) {
        std::string error;
        const auto metadata = LoadMetadataAtPath(c.path, error);
        EXPECT_FALSE(metadata) << c.path;
        EXPECT_EQ(!error.empty(), c.hasError) << c.path << ": " << error;
        const std::string id = PackageIdFor(metadata);
        EXPECT_TRUE(std::regex_match(id, uuid)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 5u);  // fresh every time
}

TEST(PackageMetadataTest, AnExportIdThatWouldLeaveItsFolderIsRefused) {
    // "..." is an ordinary file name, unlike "." and "..", so it passes. The NUL case needs its
    // explicit length of 3, since a plain literal would end at "a". Length is limited to 255, with
    // 256 as the first refused.
    const struct {
        std::string id;
        bool safe;
    } cases[] = {
        {"8f0e-Presentation_2", true},
        {"Zavra ü 1", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../../.ssh", false},
        {"a/b", false},
        {"/etc", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"line\nbreak", false},
        {std::string(256, 'x'), false},
        {std::string(255, 'x'), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafePackageId(c.id), c.safe) << c.id;
        ZVPortableZavraMetadata metadata;
        metadata.exportID = c.id;
        const std::string id = PackageIdFor(metadata);
        if (c.safe) {
            EXPECT_EQ(id, c.id);
        } else {
            // A refused id is replaced as a whole, not repaired. The replacement must pass the
            // same check itself, and has the 36 characters of a UUID: 32 digits and 4 hyphens.
            EXPECT_NE(id, c.id);
            EXPECT_TRUE(IsSafePackageId(id)) << id;
            EXPECT_EQ(id.size(), 36u);
        }
    }
}

TEST(PackageMetadataTest, TheIdOfAFileWithANulInItsExportIdIsRefused) {
    TestFolder folder;
    test::WriteBytes(folder / "zavra.json", R"({"export_id":"ok\u0000/../x"})");
    std::string error;
    const auto metadata = LoadMetadataAtPath(folder / "zavra.json", error);
    ASSERT_TRUE(metadata) << error;
    ASSERT_TRUE(metadata->exportID);
    // The eight are o, k, NUL, slash, two dots, slash and x. A string cut at the NUL would have
    // size 2, and the check would not see the path behind it.
    EXPECT_EQ(metadata->exportID->size(), 8u);
    EXPECT_NE(PackageIdFor(metadata), *metadata->exportID);
}

}  // namespace zvportable_zavra_metadata_test
}  // namespace zavra::shell
