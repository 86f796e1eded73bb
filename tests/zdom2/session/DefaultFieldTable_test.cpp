/*
 * Pins down the contents of the two tables of default field values. Flatten turns a table into
 * nested maps of text through Describe, and whole maps are compared, so a missing, extra or
 * changed field fails. FindDefaultField is then tested for exact name matching, and a last test
 * covers what the text cannot show: separate value objects and the exact double.
 */
#include "zdom2/session/DefaultFieldTable.h"

#include "zdom2/runtime/XTypeData.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zdom2 {
namespace default_field_table_test {

// A default written as text, so the expectations below are plain data.
std::string Describe(const shared_ptr<const XType>& v)
{
    // The tag selects the cast, so it must match the real class. Arrays show only their size and
    // maybes only whether they hold an element, which is enough to recognise empty defaults.
    switch (v->GetTag()) {
    case XTypeTag::BOOL:
        return static_cast<const XBool&>(*v).GetValue() ? "bool true" : "bool false";
    case XTypeTag::DOUBLE:
        // std::to_string prints six decimals, so 0.5 becomes "0.500000", and so would 0.5000001.
        // The last test therefore compares the number itself.
        return "double " + std::to_string(static_cast<const XDouble&>(*v).GetValue());
    case XTypeTag::ENUM: {
        const auto& e = static_cast<const XEnum&>(*v);
        return "enum " + e.GetEnumName() + " " + e.GetValue();
    }
    case XTypeTag::ARRAY:
        return "array of " + std::to_string(static_cast<const XArray&>(*v).GetSize());
    case XTypeTag::MAYBE:
        return static_cast<const XMaybe&>(*v).GetElement() ? "maybe something" : "maybe nothing";
    default:
        return "kind " + std::to_string(static_cast<int>(v->GetTag()));
    }
}

using Expected = std::map<std::string, std::map<std::string, std::string>>;

// An entry without fields leaves no trace in the result, and a field repeated under one name
// collapses into one. The row count in the constructor table test catches such repeats.
Expected Flatten(const DefaultFieldTable& table)
{
    Expected out;
    for (const auto& [name, entry] : table)
        for (const auto& [field, value] : entry)
            out[name][field] = Describe(value);
    return out;
}

TEST(DefaultFieldTableTest, RecordTableHoldsExactlyItsTwoRows)
{
    const Expected expected = {
        {"overview", {{"usesChapters", "bool false"}}},
        {"zavra", {{"zavraType", "enum ZavraType kolvo"}}},
    };
    EXPECT_EQ(Flatten(recordDefaultFieldTable), expected);
}

TEST(DefaultFieldTableTest, ConstructorTableHoldsExactlyItsEighteenEntries)
{
    const std::map<std::string, std::string> cover = {
        {"coverObject", "maybe nothing"}, {"coverType", "enum CoverType single"}, {"isChapter", "bool false"},
        {"isPage", "bool false"},         {"manualCovers", "array of 0"},         {"smartStructure", "maybe nothing"}};
    const std::map<std::string, std::string> connector = {{"degenerateInvisible", "bool false"},
                                                          {"isHidden", "bool false"}};
    const std::map<std::string, std::string> narrative = {{"narrative", "maybe nothing"}};
    // Four entries are listed here, and the loops below add six and eight more, which makes the
    // eighteen.
    Expected expected = {
        {"chainSmartStructure", {{"chainLinks", "array of 0"}}},
        {"linearSmartStructure", {{"baseline", "maybe nothing"}, {"widthUpscaleOnArcPercent", "double 0.500000"}}},
        {"zArrow", connector},
        {"zLine", connector},
    };
    for (const char* name : {"fadeInObject", "fadeOutObject", "flyToObject", "flyToOverview", "zoomToObject",
                             "zoomToOverview"})
        expected[name] = narrative;
    for (const char* name : {"zBracketFrame", "zCircle", "zCircleFrame", "zGroup", "zInvisibleFrame",
                             "zRectangleFrame", "zSquare", "zTriangle"})
        expected[name] = cover;
    EXPECT_EQ(Flatten(constructorDefaultFieldTable), expected);
    size_t rows = 0;
    for (const auto& entry : constructorDefaultFieldTable)
        rows += entry.second.size();
    // Counted on the table itself, not the flattened copy: 1 + 2 + 2 + 2 for the entries listed
    // first, 6 × 1 for the narrative ones and 8 × 6 for the covers give 61.
    EXPECT_EQ(rows, 61u);
}

TEST(DefaultFieldTableTest, LookupsMatchNamesExactly)
{
    struct Case {
        const DefaultFieldTable* table;
        const char* name;
        const char* field;
        bool found;
    };
    // The misses cover a name or field differing only in case, names with no entry, a field its
    // entry lacks, and a valid pair looked up in the wrong table.
    const std::vector<Case> cases = {
        {&constructorDefaultFieldTable, "zArrow", "isHidden", true},
        {&constructorDefaultFieldTable, "ZArrow", "isHidden", false},
        {&constructorDefaultFieldTable, "zObject", "isHidden", false},
        {&constructorDefaultFieldTable, "zShape", "isHidden", false},
        {&constructorDefaultFieldTable, "chainSmartStructure", "children", false},
        {&constructorDefaultFieldTable, "zArrow", "ishidden", false},
        {&recordDefaultFieldTable, "overview", "usesChapters", true},
        {&recordDefaultFieldTable, "zArrow", "isHidden", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindDefaultField(*c.table, c.name, c.field) != nullptr, c.found) << c.name << "." << c.field;
}

TEST(DefaultFieldTableTest, EveryRowOwnsItsValueAndTheHalfIsExact)
{
    const auto a = FindDefaultField(constructorDefaultFieldTable, "zArrow", "isHidden");
    const auto b = FindDefaultField(constructorDefaultFieldTable, "zLine", "isHidden");
    // Both entries hold "bool false", so only the addresses can tell them apart. Two failed
    // lookups would both be null and fail here too.
    EXPECT_NE(a.get(), b.get());
    const auto half = FindDefaultField(constructorDefaultFieldTable, "linearSmartStructure", "widthUpscaleOnArcPercent");
    // Exact comparison is sound because 0.5 has an exact binary representation.
    EXPECT_EQ(static_cast<const XDouble&>(*half).GetValue(), 0.5);
}

}  // namespace default_field_table_test
} // namespace zdom2
