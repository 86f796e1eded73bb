// Copies with new ids held to outside views: the generic value printer
// (a snapshot copy prints as its source and is deep-equal to it), a walk
// of the source and the copy side by side that knows from the document's
// format alone which values are object references (a copy with a table
// holds each one's new id and every other value unchanged), and the error
// texts of the copies and of the two document entry points. Sources are
// data read from text and the live objects of sessions opened over it.

#include "tests/TestPaths.h"
#include "compare/DocumentVariants.h"
#include "runtime/SessionTestSupport.h"
#include "xml/XmlTestSupport.h"

#include "zdom2/compare/DeepEqual.h"
#include "zdom2/copy/CopyWithNewIds.h"
#include "zdom2/document/DocumentCopies.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace zdom2 {
namespace copy_with_new_ids_test {

using namespace compare_testing;
using test_support::Describe;
using test_support::ErrorOf;

// Reads the fixture from disk on each call, so callers can parse their own document from it. A
// path that cannot be opened gives an empty text here, not an error.
std::string CopyDocumentText()
{
    return ReadFile(std::string(::zavra::test::SourceDir()) + "/tests/zdom2/copy/copy_document.xml");
}

// The fixture as data and through a session's live root.
struct Source {
    // The parsed document, which the tests treat as the reference: copies made from the live root
    // are compared with this as well.
    shared_ptr<ZavraData> data;
    // Kept beside the root taken from it. Members are destroyed in reverse order, so live goes
    // first, then the session, then the data it was opened over.
    shared_ptr<Session> session;
    shared_ptr<Zavra> live;
};

// Parses the text once and opens a session over that same data with a callback that does nothing,
// so data and live stand for one document and a copy of either can be checked against data.
Source Open(const std::string& text)
{
    Source s;
    s.data = XmlReader::LoadFromString(text);
    s.session = CreateSession(*s.data, [](Session&) {});
    s.live = s.session->GetRoot();
    return s;
}

// Gathers the addresses of the parts of a document's value tree. They serve as identities and must
// not be dereferenced; they mean something only while the document is alive.
std::set<const void*> Parts(const ZavraData& root)
{
    std::set<const void*> parts;
    test_support::CollectParts(*root.GetXTypeData()->AsXType(), parts);
    return parts;
}

// Fails on the first address found in both trees. Both documents must still be alive here, since a
// freed address could be reused and look shared. ASSERT_EQ leaves this helper only, so the calling
// test goes on after a failure.
void ExpectSharesNothing(const ZavraData& copy, const ZavraData& source)
{
    const auto copyParts = Parts(copy);
    const auto sourceParts = Parts(source);
    for (const void* part : copyParts)
        ASSERT_EQ(sourceParts.count(part), 0u);
}

// Passing nullptr as the table asks for a snapshot: ids stay as they are. Printing and DeepEqual
// are two separate views of equality, and the address check adds that equal values are not simply
// the same objects.
TEST(CopyWithNewIdsTest, ASnapshotPrintsAsItsSourceIsDeepEqualAndSharesNothing)
{
    const Source source = Open(CopyDocumentText());
    const auto copy = CopyZavraWithNewIds(*source.data, nullptr);
    EXPECT_EQ(Printed(*copy), Printed(*source.data));
    EXPECT_TRUE(DeepEqual(*copy, *source.data));
    ExpectSharesNothing(*copy, *source.data);
    // Later-added fields keep their presence: held ones stay held, the
    // others stay defaults.
    EXPECT_EQ(copy->GetZavraType().ToString(), "converted-from-core");
    EXPECT_TRUE(copy->GetOverview()->GetUsesChapters());

    // Copying twice gives equal values that share nothing.
    const auto again = CopyZavraWithNewIds(*source.data, nullptr);
    EXPECT_TRUE(DeepEqual(*copy, *again));
    ExpectSharesNothing(*again, *copy);
}

// The choice of variants is fixed, not random: leaves 0, 3, 6 and so on in walk order, one change
// per variant, so a failure repeats and the streamed path names the changed field.
TEST(CopyWithNewIdsTest, SnapshotsOfRandomVariantsPrintAsTheirSources)
{
    const auto base = XmlReader::LoadFromString(CopyDocumentText());
    // Counted on the unchanged document. The numbering is the walk order of Rebuild, which Variant
    // uses as well, so each i below this count names a real leaf.
    const int leaves = CountLeaves(*base);
    for (int i = 0; i < leaves; i += 3) {
        std::string path;
        const auto variant = Variant(*base, i, Visibly, &path);
        // Visibly gives null for leaves it has no other value for, such as an enumeration text
        // missing from OtherKnownText; there is then no variant to copy.
        if (!variant)
            continue;
        const auto copy = CopyZavraWithNewIds(*variant, nullptr);
        EXPECT_EQ(Printed(*copy), Printed(*variant)) << path;
        EXPECT_TRUE(DeepEqual(*copy, *variant)) << path;
        // Guards the check above it: a DeepEqual that accepted everything, or a copy that lost the
        // changed leaf, would be caught here because the variant differs from the base in one
        // value.
        EXPECT_FALSE(DeepEqual(*copy, *base)) << path;
    }
}

// The copy is taken from the session's live root but compared with the parsed data, so reading
// through live objects must give the same values as reading the data directly.
TEST(CopyWithNewIdsTest, ASnapshotOfLiveObjectsPrintsAsTheirData)
{
    const Source source = Open(CopyDocumentText());
    const auto copy = CopyZavraWithNewIds(*source.live, nullptr);
    EXPECT_EQ(Printed(*copy), Printed(*source.data));
    EXPECT_TRUE(DeepEqual(*copy, *source.data));
}

// Which values are object references, by the document format: ids of
// canvas objects and smart structures, children, targets, chain links,
// covers, and id selectors.
bool IsReference(const std::string& field, XTypeTag tag)
{
    // The field name and the tag must both match. A ref in another field, such as the group's
    // "glue", is not a reference, and neither is a string that merely equals an object's id.
    // Selectors have a tag of their own and are handled in Leaf.
    static const std::set<std::string> referenceFields = {"children", "target", "chainLinks", "coverObject",
                                                          "manualCovers"};
    return (tag == XTypeTag::REF && referenceFields.count(field) != 0) || (tag == XTypeTag::STRING && field == "id");
}

// Walks a source value and its copy side by side: the same shape, every
// reference mapped through the table and every other leaf unchanged.
class MappedWalk {
public:
    // Keeps a reference to the table, not a copy, so the table must outlive the walk.
    explicit MappedWalk(const IdRemapMap& map) : map_(map) {}

    // Recurses through both values in step. field is the nearest enclosing field name and decides
    // whether a leaf is a reference; path only labels failures. A failed ASSERT ends the current
    // call alone, so sibling values are still visited.
    void Walk(const XType& source, const XType& copy, const std::string& field, const std::string& path)
    {
        // Must come first: the static_casts below cast both values by the source's tag, which is
        // sound for the copy only once the tags are known to agree.
        ASSERT_EQ(source.GetTag(), copy.GetTag()) << path;
        switch (source.GetTag()) {
        case XTypeTag::RECORD:
            ASSERT_EQ(static_cast<const XRecord&>(source).GetName(), static_cast<const XRecord&>(copy).GetName());
            Fields(*static_cast<const XRecord&>(source).GetFields(), *static_cast<const XRecord&>(copy).GetFields(),
                   path);
            return;
        case XTypeTag::CONSTRUCTOR:
            ASSERT_EQ(static_cast<const XConstructor&>(source).GetConstructorName(),
                      static_cast<const XConstructor&>(copy).GetConstructorName());
            Fields(*static_cast<const XConstructor&>(source).GetFields(),
                   *static_cast<const XConstructor&>(copy).GetFields(), path);
            return;
        case XTypeTag::ARRAY: {
            const auto& a = static_cast<const XArray&>(source);
            const auto& b = static_cast<const XArray&>(copy);
            ASSERT_EQ(a.GetSize(), b.GetSize()) << path;
            // Elements inherit the array's field name, so the first entry of "children" is judged
            // as "children" while its path reads "children[0]". Passing an index as the field
            // would hide these references.
            for (size_t i = 0; i < a.GetSize(); ++i)
                Walk(*a.Get(static_cast<int>(i)), *b.Get(static_cast<int>(i)), field,
                     path + "[" + std::to_string(i) + "]");
            return;
        }
        // Both sides must hold a value or both be empty. The field name passes through unchanged,
        // so a reference wrapped in a maybe is still recognised by its field.
        case XTypeTag::MAYBE: {
            const auto a = static_cast<const XMaybe&>(source).GetElement();
            const auto b = static_cast<const XMaybe&>(copy).GetElement();
            ASSERT_EQ(static_cast<bool>(a), static_cast<bool>(b)) << path;
            if (a)
                Walk(*a, *b, field, path);
            return;
        }
        default: Leaf(source, copy, field, path);
        }
    }

    // Leaves expected to change and leaves expected to stay. Callers put lower bounds on these
    // counts so that a walk over a nearly empty document cannot pass for a thorough one.
    int mapped = 0;
    int kept = 0;

private:
    // Names are compared before any field is fetched, so a field missing from or added to the copy
    // fails here and is not dereferenced below. Names outside the schema are walked too when the
    // value lists them.
    void Fields(const XFields& source, const XFields& copy, const std::string& path)
    {
        ASSERT_EQ(source.GetFieldNames(), copy.GetFieldNames()) << path;
        for (const std::string& name : source.GetFieldNames())
            Walk(*source.GetField(name), *copy.GetField(name), name, path + "." + name);
    }

    // Works out from the source alone what the copy's leaf must print as, then compares the texts,
    // so the copy is never asked which values it mapped.
    void Leaf(const XType& source, const XType& copy, const std::string& field, const std::string& path)
    {
        const std::string before = Describe(source);
        std::string expected = before;
        if (IsReference(field, source.GetTag())) {
            const std::string id = source.GetTag() == XTypeTag::REF ? static_cast<const XRef&>(source).GetValue()
                                                                    : static_cast<const XString&>(source).GetValue();
            // Checked before the lookup, so a reference without an entry is reported with its path
            // and ends this leaf before map_.at is reached.
            ASSERT_EQ(map_.count(id), 1u) << path;
            // Relies on the printed text ending with the id. With t mapped to new-t, "ref t" has 5
            // characters, the first 4 are kept, and the result is "ref new-t".
            expected = before.substr(0, before.size() - id.size()) + map_.at(id);
            ++mapped;
        } else if (source.GetTag() == XTypeTag::SIMPLESELECTOR &&
                   static_cast<const XSimpleSelector&>(source).GetValue().GetType() == SimpleSelector::ID) {
            // The whole text is rebuilt: "selector #c" becomes "selector #new-c". Other selector
            // types take the branch below and must print unchanged, even when their text equals an
            // object's id.
            expected = "selector #" + map_.at(*static_cast<const XSimpleSelector&>(source).GetValue().GetId());
            ++mapped;
        } else {
            ++kept;
        }
        EXPECT_EQ(Describe(copy), expected) << path;
    }

    const IdRemapMap& map_;
};

// Builds a table from the canvas objects alone, g to new-g and so on; the shared prefix keeps
// distinct ids distinct. Leaf requires an entry for each reference it meets, so any id or
// reference added to the fixture must name one of its objects.
IdRemapMap RenameEveryObject(const IZavra& root)
{
    IdRemapMap map;
    const auto objects = root.GetZObjects();
    for (uint64_t i = 0; i < objects->Size(); ++i)
        map[objects->Get(i)->GetId()] = "new-" + objects->Get(i)->GetId();
    return map;
}

// Copies once from the data and once from the live root, and in both turns walks the parsed data
// as the source, so both kinds of input are held to one expectation.
TEST(CopyWithNewIdsTest, ATableMapsEveryReferenceAndNothingElse)
{
    const Source source = Open(CopyDocumentText());
    const IdRemapMap map = RenameEveryObject(*source.data);
    // The casts give both pointers one type, which a braced list in a range-for needs in order to
    // deduce its element type.
    for (const IZavra* from : {static_cast<const IZavra*>(source.data.get()),
                               static_cast<const IZavra*>(source.live.get())}) {
        const auto copy = CopyZavraWithNewIds(*from, &map);
        MappedWalk walk(map);
        walk.Walk(*source.data->GetXTypeData()->AsXType(), *copy->GetXTypeData()->AsXType(), "", "zavra");
        // Lower bounds, not exact counts, so the fixture can grow without a change here.
        EXPECT_GT(walk.mapped, 25);
        EXPECT_GT(walk.kept, 50);
        ExpectSharesNothing(*copy, *source.data);
    }
}

// Each case is a small document with one thing the copy must refuse, and the exact message is
// compared. The cases cover ids the table lacks and constructors of a name the schema does not
// know.
TEST(CopyWithNewIdsTest, RefusalsEndTheWholeCopy)
{
    using namespace xmltest;
    // Group g with children a and b. The first case maps g and a, so the error must name b; the
    // second maps only a, so both g and b are lacking and naming g shows the group's own id is
    // looked up first.
    const std::string group = Objects(Kind("zGroup", "g", Prop("children", Array({Ref("a"), Ref("b")}))) +
                                      Kind("zCircle", "a") + Kind("zCircle", "b"));
    const std::string narrative =
        "<xFields><xField name=\"narrative\"><xJust><xConstructor type=\"narrative\" name=\"sung\"/></xJust>"
        "</xField></xFields>";
    struct Case {
        const char* what;
        std::string text;
        IdRemapMap map;
        std::string message;
    };
    // A case about a missing id needs a table with at least one entry, even an unrelated one such
    // as g to G, because an empty table is turned into none below. Cases with an empty table
    // expect a refusal that needs no table.
    const Case cases[] = {
        {"a child the table lacks", group, {{"g", "G"}, {"a", "A"}}, "Invalid ID found: b"},
        {"an object the table lacks, before its children", group, {{"a", "A"}}, "Invalid ID found: g"},
        {"a path target the table lacks", Path(Element("flyToObject", Prop("target", Ref("z")))), {{"g", "G"}},
         "Invalid ID found: z"},
        {"an id selector the table lacks",
         Style(Prop("styleDeclarations", Array({Element("styleDeclaration", Prop("styleSelector", Value("simpleSelector", "#x")) +
                                                                              Prop("styleBlock", "<styleBlock/>"))}))),
         {{"g", "G"}}, "Invalid ID found in selector: #x"},
        {"a connector end the table lacks",
         Objects(Kind("zLine", "l", Prop("connectorHead", Element("connectorEnd", Prop("target", Ref("q")))))),
         {{"l", "L"}}, "Invalid ID found: q"},
        {"a generic canvas object",
         Objects("<xConstructor type=\"zObject\" name=\"zStar\"><xField name=\"id\"><xString value=\"s\"/></xField></xConstructor>"),
         {}, "Invalid ZObject type tag"},
        {"a generic background layer",
         Root(Prop("background", Element("background", Prop("layers", Array({"<xConstructor type=\"backgroundLayer\" name=\"fog\"/>"}))))),
         {}, "Invalid BackgroundLayer type tag"},
        {"a generic path step", Path("<xConstructor type=\"pathStep\" name=\"spin\"/>"), {},
         "Invalid PathStep type tag"},
        {"a generic path action", Path(Element("flyToOverview", Prop("actions", Array({"<xConstructor type=\"pathAction\" name=\"blink\"/>"})))),
         {}, "Invalid PathAction type tag"},
        {"a generic smart structure",
         Root(Prop("overview", Element("overview", Prop("smartStructure", "<xConstructor type=\"smartStructure\" name=\"ring\"><xField name=\"id\"><xString value=\"r\"/></xField></xConstructor>")))),
         {}, "Invalid SmartStructure type tag"},
        {"a generic narrative", Path(Element("flyToOverview", narrative)), {}, "Invalid Narrative type tag"},
    };
    for (const Case& c : cases) {
        const auto source = XmlReader::LoadFromString(c.text);
        // An empty table stands for no table at all, so the generic constructors are shown to be
        // refused even in a plain snapshot.
        const IdRemapMap* map = c.map.empty() ? nullptr : &c.map;
        EXPECT_EQ(ErrorOf([&] { CopyZavraWithNewIds(*source, map); }), c.message) << c.what;
    }
    // Without a table no id can be missing.
    EXPECT_EQ(ErrorOf([&] { CopyZavraWithNewIds(*XmlReader::LoadFromString(group), nullptr); }), "");
}

// Copies a single object rather than a document, using a table built from the whole document
// because the group's children lie outside the group itself.
TEST(CopyWithNewIdsTest, AGroupsChildrenAndFieldsComeOutMappedInOrder)
{
    const auto source = XmlReader::LoadFromString(CopyDocumentText());
    const auto group = source->GetZObjects()->Get(0);
    const IdRemapMap map = RenameEveryObject(*source);
    const auto copy = CopyZObjectWithNewIds(*group, &map);
    ASSERT_EQ(copy->GetTag(), ZObjectTag::ZGroup);
    const auto& g = dynamic_cast<const IZGroup&>(*copy);
    EXPECT_EQ(g.GetId(), "new-g");
    const auto children = g.GetChildren();
    // The group lists c twice, around t. All three entries must survive in order; dropping the
    // repeat would give a size of 2.
    ASSERT_EQ(children->Size(), 3u);
    EXPECT_EQ(children->Get(0), "new-c");
    EXPECT_EQ(children->Get(1), "new-t");
    EXPECT_EQ(children->Get(2), "new-c");
    // A style class named like an object stays a style class.
    EXPECT_EQ(g.GetStyleClasses()->Get(1), "c");
    EXPECT_TRUE(g.GetEnabledZoomReveal());
    EXPECT_EQ(g.GetLocalToWorld(), zavra::Transform2D(10, 20, 2, 0.25));
    EXPECT_EQ(g.GetManualCovers()->Get(0), "new-c");
    // A field the schema lacks keeps the ids it holds.
    EXPECT_EQ(Describe(*copy->GetXFields()->GetField("glue")), "array[ref t,]");
    // Later-added fields the group does not hold stay defaults.
    EXPECT_FALSE(g.GetIsPage());
    // The getter's false alone could come from a stored value. The null field shows that the copy
    // did not write the default into the group.
    EXPECT_EQ(copy->GetXFields()->GetField("isPage"), nullptr);
}

// Here the copy draws its own ids, so the test cannot know them beforehand. It recovers the table
// from the result and then uses the same walk as for a given table.
TEST(CopyWithNewIdsTest, ADocumentUnderNewIdsHasDistinctHexIdsAndFollowsThem)
{
    const Source source = Open(CopyDocumentText());
    // regex_match must cover the whole id, so this accepts 32 to 64 lowercase hex digits and
    // nothing before or after them.
    const std::regex hex("[0-9a-f]{32,64}");
    // From the data and from the live objects of a session alike.
    for (const IZavra* from : {static_cast<const IZavra*>(source.data.get()),
                               static_cast<const IZavra*>(source.live.get())}) {
        const auto copy = CopyWithNewIds(*from);
        const auto objects = copy->GetZObjects();
        const auto originals = source.data->GetZObjects();
        // Needed before the loop, which pairs objects by position and reads both lists at the same
        // index.
        ASSERT_EQ(objects->Size(), originals->Size());
        IdRemapMap map;
        std::set<std::string> ids;
        for (uint64_t i = 0; i < objects->Size(); ++i) {
            const std::string id = objects->Get(i)->GetId();
            EXPECT_TRUE(std::regex_match(id, hex)) << id;
            ids.insert(id);
            // Position i in the copy is taken to be the copy of object i in the source. If the
            // copy reordered its objects, the table would be wrong and the walk below would report
            // mismatches.
            map[originals->Get(i)->GetId()] = id;
        }
        // The set drops repeats, so equal sizes mean that no two objects were given the same id.
        EXPECT_EQ(ids.size(), objects->Size());
        MappedWalk walk(map);
        walk.Walk(*source.data->GetXTypeData()->AsXType(), *copy->GetXTypeData()->AsXType(), "", "zavra");
        EXPECT_GT(walk.mapped, 25);
    }
    // Two copies draw different ids.
    EXPECT_NE(CopyWithNewIds(*source.data)->GetZObjects()->Get(0)->GetId(),
              CopyWithNewIds(*source.data)->GetZObjects()->Get(0)->GetId());

    using namespace xmltest;
    // "gone" is referred to but is no object of the document, so it gets no new id, and the copy
    // ends with the same error as a given table that lacks an entry.
    EXPECT_EQ(ErrorOf([] {
                  CopyWithNewIds(*XmlReader::LoadFromString(
                      Objects(Kind("zGroup", "g", Prop("children", Array({Ref("gone")}))))));
              }),
              "Invalid ID found: gone");
    EXPECT_EQ(ErrorOf([] {
                  CopyWithNewIds(*XmlReader::LoadFromString(Style(Prop(
                      "styleDeclarations", Array({Element("styleDeclaration",
                                                          Prop("styleSelector", Value("simpleSelector", "#gone")) +
                                                              Prop("styleBlock", "<styleBlock/>"))})))));
              }),
              "Invalid ID found in selector: #gone");
}

// Ids in the order the document holds its objects, so comparing the lists checks order and repeats
// as well as membership.
std::vector<std::string> ObjectIds(const IZavra& root)
{
    std::vector<std::string> ids;
    for (uint64_t i = 0; i < root.GetZObjects()->Size(); ++i)
        ids.push_back(root.GetZObjects()->Get(i)->GetId());
    return ids;
}

// Selector texts in declaration order, in the form "#c" for an id selector.
std::vector<std::string> Selectors(const IZavra& root)
{
    std::vector<std::string> texts;
    const auto declarations = root.GetDocumentStyle()->GetStyleDeclarations();
    for (uint64_t i = 0; i < declarations->Size(); ++i)
        texts.push_back(declarations->Get(i)->GetStyleSelector().ToString());
    return texts;
}

// Asking for g must also bring its children c and t, along with the declarations that select them
// by id. A child asked for alone comes without its parent.
TEST(CopyObjectsByIdTest, ChosenObjectsComeWithEverythingBelowThemAndTheirIdDeclarations)
{
    const Source source = Open(CopyDocumentText());
    for (const IZavra* from : {static_cast<const IZavra*>(source.data.get()),
                               static_cast<const IZavra*>(source.live.get())}) {
        using Ids = std::vector<std::string>;
        const auto group = CopyObjectsById(*from, {"g"});
        EXPECT_EQ(ObjectIds(*group), (Ids{"g", "c", "t"}));
        EXPECT_EQ(Selectors(*group), (Ids{"#c", "#t"}));
        const auto frame = CopyObjectsById(*from, {"sq", "bf", "ln"});
        // The ids were asked for as sq, bf, ln but come back as bf, sq, ln: the result does not
        // follow the order of the request.
        EXPECT_EQ(ObjectIds(*frame), (Ids{"bf", "sq", "ln"}));
        EXPECT_TRUE(Selectors(*frame).empty());
        const auto child = CopyObjectsById(*from, {"t"});
        EXPECT_EQ(ObjectIds(*child), (Ids{"t"}));
        const auto none = CopyObjectsById(*from, {});
        EXPECT_TRUE(ObjectIds(*none).empty());
        EXPECT_TRUE(Selectors(*none).empty());
        // Everything else of the result is the default document.
        EXPECT_EQ(group->GetPath()->Size(), 0u);
        EXPECT_TRUE(group->GetLogo()->IsNothing());
    }
    // The copies keep their ids and equal their sources.
    const auto group = CopyObjectsById(*source.data, {"g"});
    // Index 0 fits both sides because g is the first object of the fixture as well as of the
    // result. These copies keep their ids, so plain deep equality applies.
    EXPECT_TRUE(DeepEqual(*group->GetZObjects()->Get(0), *source.data->GetZObjects()->Get(0)));
    EXPECT_TRUE(DeepEqual(*group->GetDocumentStyle()->GetStyleDeclarations()->Get(0),
                          *source.data->GetDocumentStyle()->GetStyleDeclarations()->Get(0)));
}

TEST(CopyObjectsByIdTest, CyclesAndSharedChildrenAreTakenOnceAndFaultsAreNamed)
{
    using namespace xmltest;
    using Ids = std::vector<std::string>;
    // a and b are each other's child. Starting from a, the search must stop on meeting a again and
    // still reach c through b.
    const auto cycle = XmlReader::LoadFromString(
        Objects(Kind("zGroup", "a", Prop("children", Array({Ref("b")}))) +
                Kind("zGroup", "b", Prop("children", Array({Ref("a"), Ref("c")}))) + Kind("zCircle", "c")));
    EXPECT_EQ(ObjectIds(*CopyObjectsById(*cycle, {"a"})), (Ids{"a", "b", "c"}));
    const auto shared = XmlReader::LoadFromString(
        Objects(Kind("zGroup", "p", Prop("children", Array({Ref("c"), Ref("c")}))) +
                Kind("zGroup", "q", Prop("children", Array({Ref("c")}))) + Kind("zCircle", "c")));
    // c is reached three times, twice from p and once from q, yet appears once in the result.
    EXPECT_EQ(ObjectIds(*CopyObjectsById(*shared, {"p", "q"})), (Ids{"p", "q", "c"}));

    // Two objects of different kinds share the id a, so the request is ambiguous and is refused
    // rather than settled by picking one.
    const auto twice = XmlReader::LoadFromString(Objects(Kind("zCircle", "a") + Kind("zSquare", "a")));
    EXPECT_EQ(ErrorOf([&] { CopyObjectsById(*twice, {"a"}); }), "Object id a is not unique");
    EXPECT_EQ(ErrorOf([&] { CopyObjectsById(*cycle, {"nowhere"}); }), "Object with id nowhere does not exist.");
    const auto dangling =
        XmlReader::LoadFromString(Objects(Kind("zGroup", "a", Prop("children", Array({Ref("lost")})))));
    // The id asked for exists but its child does not; the message names the child, in the same
    // words as for an unknown id in the request.
    EXPECT_EQ(ErrorOf([&] { CopyObjectsById(*dangling, {"a"}); }), "Object with id lost does not exist.");
    const auto generic = XmlReader::LoadFromString(
        Objects("<xConstructor type=\"zObject\" name=\"zStar\"><xField name=\"id\"><xString value=\"s\"/></xField></xConstructor>"));
    EXPECT_EQ(ErrorOf([&] { CopyObjectsById(*generic, {"s"}); }), "Invalid ZObject type tag");
}

}  // namespace copy_with_new_ids_test
} // namespace zdom2
