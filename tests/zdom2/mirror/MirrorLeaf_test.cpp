/*
 * Checks the functions that turn one plain value (an enumeration, string, number, text or
 * rectangle) into a record, given a session, a start time and the value. Results come back as a
 * general record pointer, so the tests look at the tag, or rely on the function called, before
 * casting to the concrete record type. Besides the stored value, they pin down that a leaf record
 * draws no zdomId, stays valid after its session is gone and does not follow later changes to its
 * source. The last test passes a leaf function to MakeTimeline, where the timeline does draw an
 * id.
 */
#include "zdom2/mirror/MirrorLeaf.h"

#include "zdom2/mirror/MakeTimeline.h"

#include "text/CharacterStyleContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zdom2 {
namespace mirror_leaf_test {

// The record must outlive the reference.
const XEnumRecord& AsEnum(const shared_ptr<XTypeRecord>& record)
{
    EXPECT_EQ(record->GetTag(), XTypeTag::ENUM);
    return static_cast<const XEnumRecord&>(*record);
}

// Returns a copy, so a temporary record may be passed: it lives until the full expression ends,
// after the text has been copied out.
std::string EnumText(const shared_ptr<XTypeRecord>& record)
{
    return AsEnum(record).value;
}

// Each enumeration's texts in code order, as the schema lists them.
TEST(MirrorLeafTest, EnumValuesBecomeTheirEnumerationNameAndText)
{
    // Each enumeration has its own value class, so a row hides it behind a function from text to
    // record and one loop can serve them all.
    struct Case {
        const char* enumName;
        std::vector<const char*> texts;
        std::function<shared_ptr<XTypeRecord>(SessionImpl&, const std::string&)> mirror;
    };
    // Joins a parser and a mirror into one function. The inner lambda copies both, because it
    // stays in the table after via has returned.
    auto via = [](auto fromString, auto mirror) {
        return [=](SessionImpl& s, const std::string& text) { return mirror(s, Time(2), fromString(text)); };
    };
    // "normal" is a text of both FontStyle and FontWeight, so only the enumeration name tells
    // those two records apart.
    const std::vector<Case> cases = {
        {"AspectRatio", {"16:9", "4:3", "custom", "off"}, via(AspectRatio::FromString, MirrorAspectRatio)},
        {"BackgroundLayerType",
         {"all-layers-full-alpha", "fade-between-transparent-layers", "opaque"},
         via(BackgroundLayerType::FromString, MirrorBackgroundLayerType)},
        {"CoverType", {"manual", "single"}, via(CoverType::FromString, MirrorCoverType)},
        {"FillType", {"linear", "radial", "solid"}, via(FillType::FromString, MirrorFillType)},
        {"FontStyle", {"italic", "normal"}, via(FontStyle::FromString, MirrorFontStyle)},
        {"FontWeight", {"bold", "normal"}, via(FontWeight::FromString, MirrorFontWeight)},
        {"ShapeType", {"oval", "rectangle", "triangle"}, via(ShapeType::FromString, MirrorShapeType)},
        {"ZavraType", {"converted-from-core", "kolvo"}, via(ZavraType::FromString, MirrorZavraType)},
    };
    SessionImpl session;
    for (const Case& c : cases) {
        std::vector<std::string> texts(c.texts.begin(), c.texts.end());
        // Texts the schema does not know pass through unchanged.
        texts.push_back("experimental value");
        // An empty text counts as a value too: the record must still carry the enumeration's name
        // beside it.
        texts.push_back("");
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(c.enumName) + " " + text);
            // Keeps the record alive for the reference below; passing the call's result straight
            // to AsEnum would leave that reference dangling after the statement.
            const shared_ptr<XTypeRecord> held = c.mirror(session, text);
            const XEnumRecord& record = AsEnum(held);
            EXPECT_EQ(record.name, c.enumName);
            EXPECT_EQ(record.value, text);
        }
    }
}

// Records are cut from their session's memory and may be kept past the
// session; a later session's records take none of theirs.
TEST(MirrorLeafTest, RecordsOutliveTheSessionThatMadeThem)
{
    // The long third text needs storage outside the string object, so reading it back later covers
    // that storage as well as the record.
    const std::vector<std::string> texts = {"manual", "single", "a text no enumeration knows, longer than a short string"};
    std::vector<shared_ptr<XTypeRecord>> kept;
    shared_ptr<XTypeRecord> number;
    {
        // The block ends the session before any kept record is read.
        SessionImpl session;
        for (const std::string& text : texts)
            kept.push_back(MirrorCoverType(session, Time(0), CoverType::FromString(text)));
        number = MirrorDouble(session, Time(0), 2.5);
    }
    // A hundred new records are made while the old ones are held. If the first session's memory
    // had been given out again, "oval" could show up in the kept records checked below.
    SessionImpl later;
    std::vector<shared_ptr<XTypeRecord>> others;
    for (int i = 0; i < 100; ++i)
        others.push_back(MirrorShapeType(later, Time(0), ShapeType::FromString("oval")));
    ASSERT_EQ(kept.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(AsEnum(kept[i]).name, "CoverType");
        EXPECT_EQ(AsEnum(kept[i]).value, texts[i]);
    }
    EXPECT_EQ(static_cast<const XDoubleRecord&>(*number).value, 2.5);
    EXPECT_EQ(EnumText(others.back()), "oval");
}

TEST(MirrorLeafTest, NamedConstantsMirrorToTheirSchemaText)
{
    SessionImpl session;
    EXPECT_EQ(EnumText(MirrorZavraType(session, Time(0), ZavraType::FromString("kolvo"))), "kolvo");
    EXPECT_EQ(EnumText(MirrorFillType(session, Time(0), FillType::Solid())), "solid");
    EXPECT_EQ(EnumText(MirrorShapeType(session, Time(0), ShapeType::Oval())), "oval");
}

// Mirrors a text and a token, changes both sources, then compares the records with the values from
// before the change.
TEST(MirrorLeafTest, LeafRecordsDrawNoZdomIdAndDependOnNothingTheyCameFrom)
{
    SessionImpl first;
    SessionImpl second;
    zavra::Text text("one\ntwo", zavra::CharacterStyleContainer(), 80.0);
    std::string name = "caption";
    const shared_ptr<XTypeRecord> textRecord = MirrorText(first, Time(0), text);
    const shared_ptr<XTypeRecord> tokenRecord = MirrorToken(first, Time(0), name);
    const shared_ptr<XTypeRecord> later = MirrorToken(second, Time(90), name);
    // The caller is the only owner; the session keeps no share of the record.
    EXPECT_EQ(textRecord.use_count(), 1);

    // A copy from before the edit, since text itself no longer equals what was mirrored once
    // Insert has run.
    const zavra::Text original = text;
    text.Insert(0, "changed ");
    name = "other";
    EXPECT_EQ(static_cast<const XTextRecord&>(*textRecord).value, original);
    EXPECT_EQ(static_cast<const XTokenRecord&>(*tokenRecord).value, "caption");
    EXPECT_EQ(static_cast<const XTokenRecord&>(*later).value, "caption");
    // Neither session has handed out a zdomId yet.
    EXPECT_EQ(first.NextZdomId(), 0);
    EXPECT_EQ(second.NextZdomId(), 0);
}

TEST(MirrorLeafTest, StringKindsDifferOnlyInTheirRecord)
{
    SessionImpl session;
    struct Case {
        // The same pointer is later given to MovingFormOf, which must recognise it to find the
        // moving form.
        shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const std::string&);
        XTypeTag tag;
        std::function<std::string(const XTypeRecord&)> read;
    };
    const Case cases[] = {
        {MirrorString, XTypeTag::STRING, [](const XTypeRecord& r) { return static_cast<const XStringRecord&>(r).value; }},
        {MirrorToken, XTypeTag::TOKEN, [](const XTypeRecord& r) { return static_cast<const XTokenRecord&>(r).value; }},
        {MirrorRef, XTypeTag::REF, [](const XTypeRecord& r) { return static_cast<const XRefRecord&>(r).value; }},
    };
    for (const Case& c : cases) {
        const shared_ptr<XTypeRecord> record = c.mirror(session, Time(1), "same text");
        // Stops the test on a wrong tag, because c.read casts without a check of its own.
        ASSERT_EQ(record->GetTag(), c.tag);
        EXPECT_EQ(c.read(*record), "same text");
        // The moving form makes the same record of a text it takes over.
        const MovedStringMirror moving = MovingFormOf(c.mirror);
        // Must stop here on null, as the pointer is called below.
        ASSERT_NE(moving, nullptr);
        std::string taken = "a text longer than a string holds in place";
        const shared_ptr<XTypeRecord> moved = moving(session, std::move(taken));
        ASSERT_EQ(moved->GetTag(), c.tag);
        EXPECT_EQ(c.read(*moved), "a text longer than a string holds in place");
    }
    // Converters of other values have none.
    EXPECT_EQ(MovingFormOf([](SessionImpl& s, Time t, const std::string& v) { return MirrorString(s, t, v + "!"); }),
              nullptr);
}

TEST(MirrorLeafTest, MakeTimelineTakesALeafMirrorAsItsConverter)
{
    SessionImpl session;
    const MirrorFunction<zavra::Rectangle> mirror = MirrorRectangle;
    const zavra::Rectangle value(1, 2, 3, 4);
    const shared_ptr<RecordTimeline> timeline = MakeTimeline<zavra::Rectangle>(session, mirror, Time(4), value);
    // Id 0 is the session's first, so the leaf mirror drew none before the timeline took its own.
    EXPECT_EQ(timeline->zdomId, 0);
    ASSERT_EQ(timeline->frames.size(), 1u);
    EXPECT_EQ(timeline->frames[0].start, Time(4));
    EXPECT_EQ(static_cast<const XRectangleRecord&>(*timeline->Get(Time::NOW)).value, value);
}

}  // namespace mirror_leaf_test
} // namespace zdom2
