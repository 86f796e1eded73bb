/*
 * Tests how generic value trees are copied into records, with or without a timeline around the
 * outermost one. Small builders make the input, ToXType gives it the form the mirror reads, and
 * Describe turns a resulting record tree into text so that a whole tree is compared in one step.
 * The tests cover defaults for missing fields, copying of leaves, the order in which ids are
 * drawn, refusal of bad values and the nesting limit. Ids come from a counter in the session, so a
 * test that expects certain ids starts from a fresh session and depends on the exact order of its
 * calls.
 */
#include "zdom2/mirror/MirrorXType.h"

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/runtime/XTypeData.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zdom2 {
namespace mirror_xtype_test {

using Data = shared_ptr<XTypeData>;

Data Bool(bool v) { return Data(new XBoolData(v)); }
Data Token(const std::string& v) { return Data(new XTokenData(v)); }
Data Enum(const std::string& e, const std::string& v) { return Data(new XEnumData(e, v)); }
Data Array(std::vector<Data> elements) { return Data(new XArrayData(elements)); }
// A null element makes the empty case: Maybe(nullptr) is described as "nothing",
// Maybe(Bool(false)) as "just false".
Data Maybe(const Data& element) { return Data(new XMaybeData(element)); }

// The map hands over its entries sorted by name, so the order in which a test writes its fields
// has no effect.
shared_ptr<XFieldsData> Fields(const std::map<std::string, Data>& values)
{
    auto set = zdom2::make_shared<XFieldsData>();
    for (const auto& [name, value] : values)
        set->Set(name, value);
    return set;
}

// The given fields go into the first set and the second stays empty, so a phantom field in a
// result was not put there by the test's input.
Data Record(const std::string& name, const std::map<std::string, Data>& fields)
{
    return Data(new XProductData(name, Fields(fields), Fields({})));
}

// type is the sum type and name the constructor within it; Describe prints them joined, as in
// "zObject.zGroup".
Data Constructor(const std::string& type, const std::string& name, const std::map<std::string, Data>& fields)
{
    return Data(new XConstructorData(type, name, Fields(fields), Fields({})));
}

// A record as text: its kind and, recursively, what its timelines hold now.
std::string Describe(const shared_ptr<XTypeRecord>& r);

// Calls Describe for each value, which calls back here for nested records, hence the declaration
// above. A length over 1 means that something already follows the opening brace, so a comma is
// due.
std::string DescribeMap(const XFieldsRecord& fields)
{
    std::string out = "{";
    for (const auto& [name, timeline] : fields)
        out += (out.size() > 1 ? ", " : "") + name + ": " + Describe(timeline->Get(Time::NOW));
    return out + "}";
}

std::string Describe(const shared_ptr<XTypeRecord>& r)
{
    switch (r->GetTag()) {
    // Both kinds have the same parts but no common type used here to reach them, so the tag picks
    // the cast for each part.
    case XTypeTag::RECORD:
    case XTypeTag::CONSTRUCTOR: {
        const bool isRecord = r->GetTag() == XTypeTag::RECORD;
        const auto& fields = isRecord ? *static_cast<const XProductRecord&>(*r).fields
                                      : *static_cast<const XConstructorRecord&>(*r).fields;
        const auto& ext = isRecord ? static_cast<const XProductRecord&>(*r).nonVanillaFields
                                   : static_cast<const XConstructorRecord&>(*r).nonVanillaFields;
        // Present and phantom fields share one timeline: its value is a pair of maps, and both are
        // read from the same moment.
        const shared_ptr<NonVanillaFields> nv = ext->Get(Time::NOW);
        return std::string(isRecord ? "record " + static_cast<const XProductRecord&>(*r).name
                                    : "constructor " + static_cast<const XConstructorRecord&>(*r).name + "." +
                                          static_cast<const XConstructorRecord&>(*r).constructorName) +
               " fields " + DescribeMap(fields) + " present " + DescribeMap(*nv->present) + " phantom " +
               DescribeMap(*nv->phantom);
    }
    case XTypeTag::ENUM: {
        const auto& e = static_cast<const XEnumRecord&>(*r);
        return e.name + "." + e.value;
    }
    case XTypeTag::ARRAY: {
        std::string out = "[";
        for (const auto& element : *static_cast<const XArrayRecord&>(*r).elements)
            out += (out.size() > 1 ? ", " : "") + Describe(element->Get(Time::NOW));
        return out + "]";
    }
    // An empty maybe holds a null element rather than a timeline, so it must be tested before Get
    // is called.
    case XTypeTag::MAYBE: {
        const auto& element = static_cast<const XMaybeRecord&>(*r).element;
        return element ? "just " + Describe(element->Get(Time::NOW)) : "nothing";
    }
    case XTypeTag::BOOL:
        return static_cast<const XBoolRecord&>(*r).value ? "true" : "false";
    // std::to_string prints six decimals, which is why 0.5 is expected as "0.500000".
    case XTypeTag::DOUBLE:
        return std::to_string(static_cast<const XDoubleRecord&>(*r).value);
    case XTypeTag::TOKEN:
        return "token " + static_cast<const XTokenRecord&>(*r).value;
    // Kinds without a case are shown by tag number only, not by value. A table row that uses one
    // needs a case here first.
    default:
        return "kind " + std::to_string(static_cast<int>(r->GetTag()));
    }
}

// Lists all six defaults of a zGroup in name order, as DescribeMap prints them. A row that states
// one of these fields itself must write out the remaining five, as the manual cover row does.
const std::string kCoverPhantoms = "coverObject: nothing, coverType: CoverType.single, isChapter: false, "
                                   "isPage: false, manualCovers: [], smartStructure: nothing";

// A default fills in only for a field the value lacks. An overview without usesChapters gets a
// phantom false; one that states true has it under present, and its phantom map stays empty.
TEST(MirrorXTypeTest, MissingDefaultedFieldsBecomePhantomFields)
{
    struct Case {
        const char* name;
        Data value;
        std::string expected;
    };
    // In these rows the plain fields stay empty and what the input states appears under present.
    // Defaults depend on the record's or constructor's name: a zGroup gets six, while a
    // constructor called "zObject" gets none although its sum type has that name.
    const std::vector<Case> cases = {
        {"overview without usesChapters", Record("overview", {}),
         "record overview fields {} present {} phantom {usesChapters: false}"},
        {"overview with usesChapters", Record("overview", {{"usesChapters", Bool(true)}}),
         "record overview fields {} present {usesChapters: true} phantom {}"},
        {"zavra without zavraType", Record("zavra", {}),
         "record zavra fields {} present {} phantom {zavraType: ZavraType.kolvo}"},
        {"zavra with its own zavraType", Record("zavra", {{"zavraType", Enum("ZavraType", "converted-from-core")}}),
         "record zavra fields {} present {zavraType: ZavraType.converted-from-core} phantom {}"},
        {"zGroup without cover fields", Constructor("zObject", "zGroup", {}),
         "constructor zObject.zGroup fields {} present {} phantom {" + kCoverPhantoms + "}"},
        {"zGroup with a manual cover", Constructor("zObject", "zGroup", {{"coverType", Enum("CoverType", "manual")}}),
         "constructor zObject.zGroup fields {} present {coverType: CoverType.manual} phantom {coverObject: nothing, "
         "isChapter: false, isPage: false, manualCovers: [], smartStructure: nothing}"},
        {"zArrow", Constructor("zObject", "zArrow", {}),
         "constructor zObject.zArrow fields {} present {} phantom {degenerateInvisible: false, isHidden: false}"},
        {"zLine", Constructor("zObject", "zLine", {}),
         "constructor zObject.zLine fields {} present {} phantom {degenerateInvisible: false, isHidden: false}"},
        {"linearSmartStructure", Constructor("smartStructure", "linearSmartStructure", {}),
         "constructor smartStructure.linearSmartStructure fields {} present {} phantom {baseline: nothing, "
         "widthUpscaleOnArcPercent: 0.500000}"},
        {"chainSmartStructure", Constructor("smartStructure", "chainSmartStructure", {}),
         "constructor smartStructure.chainSmartStructure fields {} present {} phantom {chainLinks: []}"},
        {"zShape has no defaults", Constructor("zObject", "zShape", {{"isHidden", Bool(true)}}),
         "constructor zObject.zShape fields {} present {isHidden: true} phantom {}"},
        {"a sum type's name is not a constructor name", Constructor("zObject", "zObject", {}),
         "constructor zObject.zObject fields {} present {} phantom {}"},
        {"unknown record", Record("somethingNew", {{"a", Token("t")}}),
         "record somethingNew fields {} present {a: token t} phantom {}"},
        {"nested values", Record("r", {{"list", Array({Token("x"), Maybe(Bool(false)), Maybe(nullptr)})}}),
         "record r fields {} present {list: [token x, just false, nothing]} phantom {}"},
    };
    for (const Case& c : cases) {
        // Mirroring starts at time 3 and Describe reads at NOW, so the text shows that the values
        // still hold after their start.
        SessionImpl session;
        EXPECT_EQ(Describe(MirrorXType(session, Time(3), ToXType(c.value))), c.expected) << c.name;
    }
}

// Goes over the leaf kinds twice: first tag and ownership for each, then the stored values of a
// few, and at the end the id counter.
TEST(MirrorXTypeTest, LeavesCopyTheirValueAndDrawNoZdomId)
{
    SessionImpl session;
    const auto text = zavra::Text("hi", {}, 12.0);
    // The checks after the loop pick entries by position (0, 2, 5, 8, 10 and 11) and cast without
    // checking, so a new entry belongs at the end.
    const std::vector<Data> leaves = {
        Data(new XRefData("obj")),
        Bool(true),
        Data(new XColorData(zavra::Color(0.25f, 0.5f, 0.75f, 1.0f))),
        Data(new XDoubleData(2.5)),
        Data(new XIntData(-7)),
        Data(new XRectangleData(zavra::Rectangle{1, 2, 3, 4})),
        Data(new XStringData("s")),
        Token("tok"),
        Data(new XTextData(text)),
        Data(new XTransform2DData(zavra::Transform2D{1, 2, 3, 0.5})),
        Data(new XSimpleSelectorData(SimpleSelector::CreateClassSelector("c"))),
        Data(new XPointData(glm::dvec2(1.5, -2))),
    };
    for (const Data& leaf : leaves) {
        const auto record = MirrorXType(session, Time(0), ToXType(leaf));
        // The expected tag is taken from the value itself, so a new entry in the list needs no
        // expectation of its own.
        EXPECT_EQ(record->GetTag(), leaf->AsXType()->GetTag());
        EXPECT_EQ(record.use_count(), 1);
    }
    const auto ref = MirrorXType(session, Time(0), ToXType(leaves[0]));
    EXPECT_EQ(static_cast<const XRefRecord&>(*ref).value, "obj");
    // Plain auto copies the value out of the record; a reference would dangle, since the temporary
    // pointer releases the record at the end of the statement.
    const auto color = static_cast<const XColorRecord&>(*MirrorXType(session, Time(0), ToXType(leaves[2]))).value;
    EXPECT_EQ(color.b, 0.75f);
    const auto rect = static_cast<const XRectangleRecord&>(*MirrorXType(session, Time(0), ToXType(leaves[5]))).value;
    EXPECT_EQ(rect.height, 4);
    const auto mirroredText = static_cast<const XTextRecord&>(*MirrorXType(session, Time(0), ToXType(leaves[8]))).value;
    EXPECT_EQ(mirroredText.GetUtf8PlainText(), "hi");
    const auto selector =
        static_cast<const XSimpleSelectorRecord&>(*MirrorXType(session, Time(0), ToXType(leaves[10]))).value;
    EXPECT_EQ(selector.ToString(), "*.c");
    const auto point = static_cast<const XPointRecord&>(*MirrorXType(session, Time(0), ToXType(leaves[11]))).value;
    EXPECT_EQ(point.x, 1.5);
    // Enumerations are not in the list above but count as leaves too; mirroring one before the
    // counter is read covers them in the check below.
    EXPECT_EQ(MirrorXType(session, Time(0), ToXType(Enum("CoverType", "single")))->GetTag(), XTypeTag::ENUM);
    // Nineteen values have been mirrored in this session by now, twelve in the loop and seven
    // after it, and the counter still gives its first id.
    EXPECT_EQ(session.NextZdomId(), 0);
}

// Every timeline draws its id after what it holds: fields in name order,
// defaults after present fields, the extension timeline last, the value's
// own timeline after all of them.
TEST(MirrorXTypeTest, ZdomIdsAreDrawnInPostOrder)
{
    SessionImpl session;
    // Traced through: flag takes 0, the tokens "a" and "b" take 1 and 2, the tags array that holds
    // them 3, the extension timeline 4 and the value's own timeline 5.
    const auto value = Record("r", {{"flag", Bool(true)}, {"tags", Array({Token("a"), Token("b")})}});
    const auto timeline = MakeXTypeTimeline(session, Time(4), ToXType(value));
    EXPECT_EQ(timeline->zdomId, 5);
    EXPECT_EQ(timeline.use_count(), 1);
    // A new timeline has one frame, from the given time to NOW. The same start is handed down to
    // nested timelines, which the check on "b" below confirms.
    EXPECT_EQ(timeline->frames.size(), 1u);
    EXPECT_EQ(timeline->frames[0].start, Time(4));
    EXPECT_EQ(timeline->frames[0].end, Time::NOW);
    const auto& record = static_cast<const XProductRecord&>(*timeline->Get(Time::NOW));
    EXPECT_EQ(record.nonVanillaFields->zdomId, 4);
    const auto present = record.nonVanillaFields->Get(Time(4))->present;
    EXPECT_EQ((*present)["flag"]->zdomId, 0);
    EXPECT_EQ((*present)["tags"]->zdomId, 3);
    const auto& tags = static_cast<const XArrayRecord&>(*(*present)["tags"]->Get(Time(4)));
    EXPECT_EQ((*tags.elements)[0]->zdomId, 1);
    EXPECT_EQ((*tags.elements)[1]->zdomId, 2);
    EXPECT_EQ((*tags.elements)[1]->frames[0].start, Time(4));

    SessionImpl other;
    // MirrorXType returns a bare record, so no id follows the extension timeline's. The stated x
    // takes 0, the defaults baseline and widthUpscaleOnArcPercent take 1 and 2, and the extension
    // timeline 3. The default baseline is empty and so adds no id for an element.
    const auto linear = MirrorXType(other, Time(0), ToXType(Constructor("s", "linearSmartStructure", {{"x", Bool(true)}})));
    const auto nv = static_cast<const XConstructorRecord&>(*linear).nonVanillaFields;
    const auto phantom = nv->Get(Time(0))->phantom;
    EXPECT_EQ((*nv->Get(Time(0))->present)["x"]->zdomId, 0);
    EXPECT_EQ((*phantom)["baseline"]->zdomId, 1);
    EXPECT_EQ((*phantom)["widthUpscaleOnArcPercent"]->zdomId, 2);
    EXPECT_EQ(nv->zdomId, 3);

    SessionImpl third; // empty containers draw only their own timeline's id
    // Both calls share one session: the empty array's timeline takes 0, and the empty maybe's
    // timeline then takes 1.
    EXPECT_EQ(MakeXTypeTimeline(third, Time(0), ToXType(Array({})))->zdomId, 0);
    EXPECT_EQ(MakeXTypeTimeline(third, Time(0), ToXType(Maybe(nullptr)))->zdomId, 1);
}

// Reports whatever number it is given as its tag, so that the mirror can be shown values above and
// below the tags it knows.
class BadTag : public XType {
public:
    explicit BadTag(int tag) : tag_(tag) {}
    XTypeTag GetTag() const override { return static_cast<XTypeTag>(tag_); }

private:
    int tag_;
};

// Lists a field it cannot give.
class BrokenFields : public XFields {
public:
    // The name is in both lists, so whichever one is walked leads to a lookup that yields null.
    std::vector<std::string> GetFieldNames() const override { return {"ghost"}; }
    std::vector<std::string> GetNonVanillaFieldNames() const override { return {"ghost"}; }
    shared_ptr<const XType> GetField(const std::string&) const override { return nullptr; }
};

// Its one field is the ghost above. The mirror must name that field in its error instead of giving
// the general message for a null value.
class BrokenRecord : public XRecord {
public:
    XTypeTag GetTag() const override { return XTypeTag::RECORD; }
    std::string GetName() const override { return "broken"; }
    shared_ptr<XFields> GetFields() const override { return shared_ptr<XFields>(new BrokenFields); }
};

// Each bad value must end in an exception with exactly the given text. The last part narrows this
// to std::runtime_error and checks that the id counter has not moved.
TEST(MirrorXTypeTest, BadValuesAreRefusedWithClearErrors)
{
    struct Case {
        const char* name;
        // A function instead of a finished value, so each value is built only when its row runs,
        // inside the try block.
        std::function<shared_ptr<const XType>()> value;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"tag 17", [] { return shared_ptr<const XType>(new BadTag(17)); }, "Invalid tag in MirrorXType"},
        {"tag -1", [] { return shared_ptr<const XType>(new BadTag(-1)); }, "Invalid tag in MirrorXType"},
        {"tag 17 inside an array",
         [] {
             // The array holds a valid element first, whose id stays drawn.
             struct Holder : XArray {
                 // The array is written by hand because XArrayData takes XTypeData elements, and
                 // BadTag is only an XType.
                 XTypeTag GetTag() const override { return XTypeTag::ARRAY; }
                 size_t GetSize() const override { return 2; }
                 shared_ptr<const XType> Get(int i) const override
                 {
                     return i == 0 ? ToXType(Bool(true)) : shared_ptr<const XType>(new BadTag(17));
                 }
             };
             return shared_ptr<const XType>(new Holder);
         },
         "Invalid tag in MirrorXType"},
        {"null value", [] { return shared_ptr<const XType>(); }, "MirrorXType: null value"},
        {"listed field without value", [] { return shared_ptr<const XType>(new BrokenRecord); },
         "MirrorXType: field ghost is listed but has no value"},
    };
    for (const Case& c : cases) {
        SessionImpl session;
        try {
            MirrorXType(session, Time(0), c.value());
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& e) {
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
    // A new session is needed for the counter check, because a failed mirror may leave ids drawn,
    // as in the array row above.
    SessionImpl session;
    EXPECT_THROW(MirrorXType(session, Time(0), shared_ptr<const XType>(new BadTag(17))), std::runtime_error);
    EXPECT_EQ(session.NextZdomId(), 0); // an invalid tag draws nothing
}

// The converter has to run before the timeline takes its id. If the id came first, the failed call
// would use up 0 and the counter would give 1 here.
TEST(MirrorXTypeTest, EmptyConverterDrawsNoZdomId)
{
    SessionImpl session;
    const MirrorFunction<shared_ptr<const XType>> empty;
    EXPECT_THROW(MakeTimeline(session, empty, Time(0), ToXType(Bool(true))), std::bad_function_call);
    EXPECT_EQ(session.NextZdomId(), 0);
}

// levels counts the innermost bool as well, which is why the loop starts at 1: NestedMaybes(1) is
// the bare bool, and NestedMaybes(3) is a maybe of a maybe of it.
Data NestedMaybes(int levels)
{
    Data value = Bool(true);
    for (int i = 1; i < levels; ++i)
        value = Maybe(value);
    return value;
}

// Checks both sides of the limit: kMaxMirrorDepth levels pass and one more is refused. The 5000
// row shows that far deeper values end in the same error; it holds only while the limit is below
// 5000.
TEST(MirrorXTypeTest, DeepNestingIsBoundedWithAClearError)
{
    struct Case {
        int levels;
        bool accepted;
    };
    // Built from the constant, so the expected text follows a change of the limit.
    const std::string error = "MirrorXType: value nested deeper than " + std::to_string(kMaxMirrorDepth) + " levels";
    for (const Case c : {Case{kMaxMirrorDepth, true}, Case{kMaxMirrorDepth + 1, false}, Case{5000, false}}) {
        SessionImpl session;
        const auto value = ToXType(NestedMaybes(c.levels));
        if (c.accepted) {
            EXPECT_NO_THROW(MirrorXType(session, Time(0), value)) << c.levels;
        } else {
            try {
                MirrorXType(session, Time(0), value);
                ADD_FAILURE() << c.levels << " levels accepted";
            } catch (const std::runtime_error& e) {
                // One side is a std::string, so this compares the texts and not pointers.
                EXPECT_EQ(e.what(), error);
            }
        }
    }
}

}  // namespace mirror_xtype_test
} // namespace zdom2
