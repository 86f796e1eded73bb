// The document entry points: loading a text (what it hands over, what it
// refuses: the reader's faults, object graphs that would break a walk of
// the children, parts a session could not read; what the caller's pointer
// holds afterwards) and opening a session over the result.
// Documents are written here with the reader tests' builders.

#include "tests/TestPaths.h"
#include "tests/foundation/LogCapture.h"
#include "runtime/SessionTestSupport.h"
#include "xml/RandomDocument.h"
#include "xml/XmlTestSupport.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/document/ObjectGraph.h"
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zdom2 {
namespace document_entry_points_test {

using namespace xmltest;
using test_support::ErrorOf;

std::string Group(const std::string& id, std::initializer_list<std::string> children)
{
    std::string refs;
    for (const std::string& child : children)
        refs += Ref(child);
    return Kind("zGroup", id, Prop("children", "<array>" + refs + "</array>"));
}

TEST(DocumentEntryPointsTest, LoadHandsOverTheRootOrTheFirstFault)
{
    struct Case {
        const char* what;
        std::string text;
        int code;
        std::string message; // "" on success
    };
    const std::vector<Case> cases = {
        {"an empty root", "<zavra/>", 0, ""},
        {"a forest", Objects(Group("a", {"b"}) + Group("b", {}) + Kind("zLine", "c")), 0, ""},
        // Left to the session's full check: they break no walk.
        {"a missing child", Objects(Group("a", {"z"})), 0, ""},
        {"two parents", Objects(Group("a", {"c"}) + Group("b", {"c"}) + Kind("zLine", "c")), 0, ""},
        {"a parse error", "<zavra", 2, "XML parse error: 7"},
        // Stored presentations carry them; Validate still names them.
        {"a repeated id", Objects(Kind("zLine", "x") + Group("x", {})), 0, ""},
        {"a group inside itself", Objects(Group("a", {"a"})), 2, "Object with ID 'a' contains itself as a descendant"},
        // It stays the generic kind.
        {"a known step kind given generically without its actions",
         Root(Prop("path", "<array><xConstructor type=\"pathStep\" name=\"flyToObject\">" +
                               XField("target", "<xRef value=\"a\"/>") + "</xConstructor></array>")),
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const shared_ptr<IZavra> previous = CreateDefaultZavraData();
        shared_ptr<IZavra> document = previous;
        const Error error = LoadFromXml(c.text, document);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.category, &GetErrorCategory());
        if (c.code == 0) {
            ASSERT_TRUE(document);
            EXPECT_NE(document.get(), previous.get());
            EXPECT_EQ(document->GetZavraType().ToString(), "kolvo");
            EXPECT_EQ(previous.use_count(), 1) << "the previous document is released";
        } else {
            EXPECT_EQ(document.get(), previous.get()) << "left as it was";
            EXPECT_EQ(previous.use_count(), 2);
        }
    }

    // A loop of two: either object may be named.
    shared_ptr<IZavra> document;
    const Error loop = LoadFromXml(Objects(Group("a", {"b"}) + Group("b", {"a"})), document);
    EXPECT_EQ(loop.code, 2);
    EXPECT_TRUE(loop.message == "Object with ID 'a' contains itself as a descendant" ||
                loop.message == "Object with ID 'b' contains itself as a descendant")
        << loop.message;
    EXPECT_FALSE(document);
}

TEST(DocumentEntryPointsTest, ALoadedDocumentReadsAsWritten)
{
    shared_ptr<IZavra> document;
    const std::string text = Root(Prop("aspectRatio", Value("aspectRatio", "16:9")) +
                                  Prop("zObjects", "<array>" + Group("a", {"b"}) + Kind("zLine", "b") + "</array>") +
                                  XFieldsOf({XField("zavraType", "<xEnum type=\"ZavraType\" value=\"converted-from-core\"/>")}));
    const Error error = LoadFromXml(text, document);
    ASSERT_EQ(error.code, 0) << error.message;
    EXPECT_EQ(document->GetAspectRatio().ToString(), "16:9");
    EXPECT_EQ(document->GetZavraType().GetCode(), 1);
    EXPECT_EQ(document->GetZObjects()->Size(), 2u);
    EXPECT_EQ(ErrorOf([&] { Validate(document); }), "");
}

TEST(DocumentEntryPointsTest, ASessionOpensOverALoadedDocument)
{
    shared_ptr<IZavra> document;
    const std::string text = Root(Prop("aspectRatio", Value("aspectRatio", "4:3")) +
                                  Prop("zObjects", "<array>" + Group("a", {"b"}) + Kind("zLine", "b") + "</array>") +
                                  Prop("path", Array({Element("flyToObject", Prop("target", Ref("b")))})));
    ASSERT_EQ(LoadFromXml(text, document).code, 0);
    int told = 0;
    const shared_ptr<Session> session = CreateSession(*document, [&told](Session&) { ++told; });
    ASSERT_TRUE(session);
    const auto root = session->GetRoot();
    EXPECT_EQ(root->GetAspectRatio().ToString(), "4:3");
    EXPECT_EQ(root->GetZavraType().ToString(), "kolvo");
    EXPECT_EQ(root->GetZObjects()->Size(), 2u);
    EXPECT_EQ(root->GetPath()->Size(), 1u);
    EXPECT_FALSE(session->HasStagedChanges());
    EXPECT_EQ(session->Sync().code, 0);
    root->SetAspectRatio(AspectRatio::FromString("16:9"));
    EXPECT_EQ(session->Commit().code, 0);
    EXPECT_EQ(session->GetRoot()->GetAspectRatio().ToString(), "16:9");
    EXPECT_EQ(told, 0) << "a commit of transient stages only has no staged changes to tell";

    // A document the session cannot read: the exception leaves CreateSession.
    const auto broken = CreateDefaultZavraData();
    XFieldsData bad;
    bad.Set("overview", shared_ptr<XTypeData>(new XIntData(1)));
    broken->SetXFields(bad);
    EXPECT_EQ(ErrorOf([&] { CreateSession(*broken, [](Session&) {}); }),
              "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
}

// A walk over every getter of the whole document as a session makes it.
void ReadEveryGetter(const IZavra& document)
{
    SessionImpl reader{SessionImpl::ReadingOnly{}};
    MirrorZavra(reader, Time(0), document);
}

// What opening the text must say, found the long way: the read, the loop
// check, then every getter. "" when a session could open it.
std::string OpenedTheLongWay(const std::string& text)
{
    return ErrorOf([&] {
        const shared_ptr<ZavraData> read = XmlReader::LoadFromString(text);
        CheckLoadedObjectGraph(*read);
        ReadEveryGetter(*read);
    });
}

// A generic arrow holding every field of its kind, so that it is read as an
// arrow, with head as its connector head.
std::string GenericArrow(const std::string& id, const std::string& head)
{
    return "<xConstructor type=\"zObject\" name=\"zArrow\">" + XField("arcHeight", "<xDouble value=\"0\"/>") +
           XField("connectorHead", head) + XField("connectorTail", "<xNothing/>") +
           XField("degenerateInvisible", "<xBool value=\"false\"/>") + XField("id", "<xString value=\"" + id + "\"/>") +
           XField("isHidden", "<xBool value=\"false\"/>") +
           XField("localToWorld", "<xTransform2D x=\"0\" y=\"0\" scale=\"1\" rotation=\"0\"/>") +
           XField("startEndDistance", "<xDouble value=\"0\"/>") + XField("styleClasses", "<xArray/>") +
           "</xConstructor>";
}

// The warnings of what a fault cost (an item left out, a field at its
// default, text skipped), each with a line feed.
std::string LeftOutWarnings(const std::vector<std::string>& lines)
{
    std::string warnings;
    for (const std::string& line : lines) {
        if (line.find("left out: ") != std::string::npos || line.find("takes its default: ") != std::string::npos ||
            line.find("skipped: ") != std::string::npos)
            warnings += line + "\n";
    }
    return warnings;
}

// The ids of a document's canvas objects, in order.
std::vector<std::string> ObjectIds(const IZavra& document)
{
    std::vector<std::string> ids;
    const auto objects = document.GetZObjects();
    for (uint64_t i = 0; i < objects->Size(); ++i)
        ids.push_back(objects->Get(i)->GetId());
    return ids;
}

TEST(DocumentEntryPointsTest, APartAGetterWouldRefuseCostsOnlyItsCanvasObject)
{
    // The reader takes a generic record of the right type name without
    // looking into its fields; the arrow's typed getters then find its
    // target missing (or of another kind). The arrow alone is left out,
    // with the getter's text and the way down to the field; the rest opens.
    const std::string noTarget = "<xJust><xRecord type=\"connectorEnd\"/></xJust>";
    const std::string intTarget = "<xJust><xRecord type=\"connectorEnd\">" + XField("target", "<xInt value=\"1\"/>") +
                                  "</xRecord></xJust>";
    const std::string goodTarget = "<xJust><xRecord type=\"connectorEnd\">" + XField("target", "<xRef value=\"a\"/>") +
                                   "</xRecord></xJust>";
    std::string hundred;
    std::vector<std::string> hundredIds;
    for (int i = 0; i < 100; ++i) {
        hundred += Kind("zLine", "l" + std::to_string(i));
        hundredIds.push_back("l" + std::to_string(i));
    }
    std::vector<std::string> withHundred = hundredIds;
    withHundred.insert(withHundred.begin(), "a");
    struct Case {
        const char* what;
        std::string text;
        bool leftOut;
        std::vector<std::string> opened; // the ids that arrive
    };
    const std::vector<Case> cases = {
        {"alone", Objects(GenericArrow("a", noTarget)), true, {}},
        {"a target of another kind", Objects(GenericArrow("a", intTarget)), true, {}},
        {"after a hundred typed objects", Objects(hundred + GenericArrow("a", noTarget)), true, hundredIds},
        {"before a hundred typed objects", Objects(GenericArrow("a", noTarget) + hundred), true, hundredIds},
        // The group's child and the step's target name an object no longer
        // there: both stay, as for any id that no object has.
        {"among steps and groups", Root(Prop("zObjects", "<array>" + Group("g", {"a"}) + GenericArrow("a", noTarget) +
                                                         "</array>") +
                                        Prop("path", Array({Element("flyToObject", Prop("target", Ref("a")))}))),
         true, {"g"}},
        {"with its target", Objects(GenericArrow("a", goodTarget)), false, {"a"}},
        // Kept as a generic value, read by no typed getter.
        {"inside an extension field", Root(XFieldsOf({XField("extra", "<xArray>" + noTarget + "</xArray>")})), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string refusal = OpenedTheLongWay(c.text);
        ASSERT_EQ(!refusal.empty(), c.leftOut) << refusal;
        shared_ptr<IZavra> document;
        zavra::test::LogCapture log;
        const Error error = LoadFromXml(c.text, document);
        ASSERT_EQ(error.code, 0) << error.message;
        EXPECT_EQ(ObjectIds(*document), c.opened);
        EXPECT_EQ(LeftOutWarnings(log.Lines()),
                  c.leftOut ? "WARN|zavra_log:zdom2|LoadFromXml: canvas object 'a' left out: field 'connectorHead.target': " +
                                  refusal + "\n"
                            : "");
        if (c.what == std::string("among steps and groups")) {
            EXPECT_EQ(document->GetPath()->Size(), 1u);
            EXPECT_EQ(ErrorOf([&] { Validate(document); }), "Referenced child object with ID 'a' does not exist");
        }
        EXPECT_NO_THROW(ReadEveryGetter(*document));
    }
}

// Random documents (generic values of every kind in typed places and in
// extension fields) and every seed of the two document fuzz targets: the
// entry point says what the long way says, and a text the reader counts no
// unchecked generic value in (one the entry point does not walk) is
// readable throughout.
TEST(DocumentEntryPointsTest, DocumentsOpenOrAreRefusedAsTheLongWaySays)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (uint32_t seed = 1; seed <= 60; ++seed)
        texts.emplace_back("random " + std::to_string(seed), xmltest::RandomDocument(seed).Text());
    for (const char* folder : {"/tests/zdom2/document/fuzz/corpus/seeds", "/tests/zdom2/xml/fuzz/corpus/seeds"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(::zavra::test::SourceDir()) + folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            texts.emplace_back(entry.path().filename().string(), text.str());
        }
    }
    int withoutGeneric = 0;
    int leftOut = 0;
    for (const auto& entry : texts) {
        const std::string& name = entry.first;
        const std::string& text = entry.second;
        SCOPED_TRACE(name);
        const std::string expected = OpenedTheLongWay(text);
        shared_ptr<IZavra> document;
        zavra::test::LogCapture log;
        const Error error = LoadFromXml(text, document);
        const std::string warnings = LeftOutWarnings(log.Lines());
        if (expected.empty()) {
            EXPECT_EQ(error.message, "");
            EXPECT_EQ(warnings, "");
        } else if (error.code == 0) {
            // Opened without what the long way refused: an item held it,
            // and is named with that refusal.
            ++leftOut;
            EXPECT_NE(warnings.find(": " + expected + "\n"), std::string::npos) << warnings;
            EXPECT_NO_THROW(ReadEveryGetter(*document));
        } else {
            EXPECT_EQ(error.message, expected);
        }
        XmlReader::ReadFacts facts;
        shared_ptr<ZavraData> read;
        if (ErrorOf([&] { read = XmlReader::LoadFromString(text, facts); }).empty() && facts.genericStructures == 0) {
            ++withoutGeneric;
            EXPECT_EQ(ErrorOf([&] { ReadEveryGetter(*read); }), "");
        }
    }
    EXPECT_GT(withoutGeneric, 5);
    EXPECT_GT(leftOut, 0);
}

TEST(DocumentEntryPointsTest, TheFuzzSeedsLoadOrAreRefusedAsTheyShould)
{
    const std::string folder = std::string(::zavra::test::SourceDir()) + "/tests/zdom2/document/fuzz/corpus/seeds/";
    const std::vector<std::pair<std::string, std::string>> seeds = {
        // Its generic "flyToObject" has no "actions" (and its generic
        // "zGroup" no "children"): they stay generic kinds.
        {"full_document.xml", ""},
        {"readable_document.xml", ""},
        {"loop.xml", "contains itself as a descendant"},
        // A group given as a generic value is a group all the same.
        {"generic_group_loop.xml", "Object with ID 'g' contains itself as a descendant"},
        {"repeated_id.xml", ""},
        {"duplicate_ids.xml", ""},
        {"comments_everywhere.xml", ""},
        // Repaired characters, a second root and the content of a nothing
        // element: warnings, no refusal.
        {"odd_characters.xml", ""},
        // Generic values named like kinds without all their fields stay
        // generic: no group holds itself, no step needs its actions.
        {"generic_named_kinds.xml", ""},
        // A bad object, style declaration and step among good ones, and an
        // arrow a getter refuses: each is left out alone.
        {"bad_items.xml", ""},
    };
    for (const auto& [file, message] : seeds) {
        SCOPED_TRACE(file);
        std::ifstream in(folder + file, std::ios::binary);
        ASSERT_TRUE(in);
        std::ostringstream text;
        text << in.rdbuf();
        shared_ptr<IZavra> document;
        const Error error = LoadFromXml(text.str(), document);
        if (message.empty()) {
            EXPECT_EQ(error.code, 0) << error.message;
        } else {
            EXPECT_EQ(error.code, 2);
            EXPECT_NE(error.message.find(message), std::string::npos) << error.message;
        }
    }
}

}  // namespace document_entry_points_test
} // namespace zdom2
