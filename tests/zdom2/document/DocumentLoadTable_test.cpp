// How documents open: each input of the table opens, with the warnings the
// reader logs and what arrives in a session over it, or is refused with
// its message. Whatever opens is written back and judged by expat, an
// independent XML parser, so nothing malformed leaves the writer; a
// document with one damaged object among a hundred opens with all of them.

#include "tests/TestPaths.h"
#include "tests/foundation/LogCapture.h"
#include "xml/ExpatCheck.h"
#include "xml/XmlTestSupport.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/document/ObjectGraph.h"
#include "zdom2/types/IZObjectXConstructor.h"
#include "zdom2/types/IZText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zdom2 {
namespace document_load_table_test {

using namespace xmltest;

const std::string kTag = "zavra_log:zdom2";
const std::string kFFFD = "\xEF\xBF\xBD";

std::string Group(const std::string& id, const std::string& children)
{
    return Kind("zGroup", id, Prop("children", "<array>" + children + "</array>"));
}

// The ids and kinds of the canvas objects of a live root, as "tag:id".
std::vector<std::string> Arrived(const IZavra& root)
{
    std::vector<std::string> objects;
    const auto array = root.GetZObjects();
    for (uint64_t i = 0; i < array->Size(); ++i) {
        const auto object = array->Get(i);
        objects.push_back(std::to_string(static_cast<int>(object->GetTag())) + ":" + object->GetId());
    }
    return objects;
}

std::string WarningsOf(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines) {
        if (line.rfind("WARN|" + kTag + "|", 0) == 0)
            joined += line.substr(6 + kTag.size()) + "\n";
    }
    return joined;
}

struct LoadCase {
    const char* what;
    std::string text;
    std::string message; // "" when it opens
    std::string warnings; // each warning's text and a line feed
    // What a session over it holds; null for a refused text.
    std::function<void(Session&)> arrives;
};

std::string Second(const std::string& text) { return "XmlReader::LoadFromString: " + text + "\n"; }

const std::string kComments =
    "<?xml version=\"1.0\"?><!-- before --><?app start?>"
    "<zavra><!-- c --><zObjects><?pi?><array><!-- c -->" +
    Kind("zLine", "a", "<!-- c -->") + "<?pi x?>" +
    Kind("zText", "t", Prop("text", "<text><!--c--><p><!--c--><span>one <!--c-->two</span></p><width><!--c-->5</width></text>")) +
    "</array></zObjects><xFields><!-- c --><?pi?>" +
    XField("extra", "<xArray><!-- c --><xInt value=\"1\"/><?pi?></xArray>") + XField("r", "<xRecord type=\"r\"><!-- c --></xRecord>") +
    "</xFields></zavra><!-- after --><?app end?>";

const std::vector<LoadCase>& Cases()
{
    static const std::vector<LoadCase> cases = {
        {"repeated ids: both objects arrive, Sync names the id",
         Root(Prop("zObjects", "<array>" + Kind("zLine", "x") + Group("x", "") + Kind("zLine", "y") + "</array>")),
         "", "",
         [](Session& session) {
             EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:x", "0:x", "14:y"}));
             const Error sync = session.Sync();
             EXPECT_EQ(sync.code, 7);
             EXPECT_EQ(sync.message, "Object ID 'x' is duplicated");
         }},
        {"comments and processing instructions wherever XML allows them", kComments, "", "",
         [](Session& session) {
             EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:a", "16:t"}));
             const auto text = static_cast<const IZText&>(*session.GetRoot()->GetZObjects()->Get(1)).GetText();
             EXPECT_EQ(text.GetParagraph(0).GetUtf8Text(), "one two");
             EXPECT_EQ(text.GetWidth(), 5);
             EXPECT_EQ(session.GetRoot()->GetXFields()->GetFieldNames(), (std::vector<std::string>{"extra", "r"}));
         }},
        {"a kind named in a generic value without all its fields stays generic",
         Root(Prop("zObjects", "<array>" + Kind("zLine", "a") +
                                   "<xConstructor type=\"zObject\" name=\"zImage\">" + XField("id", "<xString value=\"img\"/>") +
                                   "</xConstructor></array>")),
         "", "",
         [](Session& session) {
             EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:a", "20:img"}));
             const auto generic = session.GetRoot()->GetZObjects()->Get(1);
             EXPECT_EQ(dynamic_cast<const IZObjectXConstructor&>(*generic).GetName(), "zImage");
         }},
        {"invalid UTF-8 in a value is read as U+FFFD", Root("\n" + Prop("zObjects", "<array>" + Kind("zLine", "a\xFF\xC3z") + "</array>")),
         "", Second("2 character(s) that XML does not allow (malformed UTF-8, a control character or a reference to "
                    "one) read as U+FFFD, the first on line 2"),
         [](Session& session) {
             EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:a" + kFFFD + kFFFD + "z"}));
         }},
        {"a reference to NUL no longer empties a value",
         Root(Prop("zObjects", "<array>" + Kind("zLine", "a&#0;b") + Kind("zLine", "c&#x1;") + "</array>")), "",
         Second("2 character(s) that XML does not allow (malformed UTF-8, a control character or a reference to one) "
                "read as U+FFFD, the first on line 1"),
         [](Session& session) {
             EXPECT_EQ(Arrived(*session.GetRoot()),
                       (std::vector<std::string>{"14:a" + kFFFD + "b", "14:c" + kFFFD}));
         }},
        {"a second root element is ignored with a warning",
         Root(Prop("zObjects", "<array>" + Kind("zLine", "a") + "</array>")) + "\n<zavra><zObjects/></zavra>", "",
         Second("a second root element 'zavra' on line 2 is ignored, with everything after it"),
         [](Session& session) { EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:a"})); }},
        {"the content of a nothing element is ignored with a warning",
         Root("\n\n" + Prop("logo", "<nothing kind=\"x\"><logo/></nothing>")), "",
         "XmlReader: the attributes and content of the 'nothing' element on line 3 are ignored\n",
         [](Session& session) { EXPECT_TRUE(session.GetRoot()->GetLogo()->IsNothing()); }},
        {"non-finite geometry costs only its object",
         Objects(Kind("zLine", "a", Prop("localToWorld", "<transform2D x=\"nan\" y=\"0\" scale=\"1\" rotation=\"0\"/>")) +
                 Kind("zLine", "b")),
         "", "XmlReader: canvas object 'a' on line 1 left out: field 'localToWorld': Couldn't get 'x' as double\n",
         [](Session& session) { EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:b"})); }},
        // What would hang, or leaves nothing to read, stays refused.
        {"an object inside itself", Root(Prop("zObjects", "<array>" + Group("g", Ref("g")) + "</array>")),
         "Object with ID 'g' contains itself as a descendant", "", nullptr},
        {"text among the objects", Objects("text" + Kind("zLine", "a")), "Unexpected non-element node in array", "",
         nullptr},
        {"an unterminated comment", "<zavra><!-- x", "XML parse error: 12", "", nullptr},
    };
    return cases;
}

TEST(DocumentLoadTable, EachInputOpensWithItsWarningsOrIsRefusedWithItsMessage)
{
    for (const LoadCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        shared_ptr<IZavra> document;
        Error error(Error::kGeneralError);
        std::string warnings;
        {
            zavra::test::LogCapture log;
            error = LoadFromXml(c.text, document);
            warnings = WarningsOf(log.Lines());
        }
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(warnings, c.warnings);
        if (!c.message.empty()) {
            EXPECT_EQ(error.code, 2);
            EXPECT_FALSE(document);
            continue;
        }
        ASSERT_EQ(error.code, 0);
        const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
        c.arrives(*session);

        // Written back, the document is well-formed XML, and it opens again
        // without a word.
        std::string written;
        ASSERT_EQ(SaveToXml(*session->GetRoot(), written).code, 0);
        EXPECT_EQ(ExpatError(written), "") << written;
        shared_ptr<IZavra> again;
        zavra::test::LogCapture log;
        EXPECT_EQ(LoadFromXml(written, again).code, 0);
        EXPECT_EQ(WarningsOf(log.Lines()), "");
    }
}

TEST(DocumentLoadTable, OneDamagedObjectAmongAHundredCostsOnlyItself)
{
    // Lines and groups in turn; object 37 names the image kind in a generic
    // value without its fields, and object 61 repeats the id of object 60.
    std::string objects;
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        const std::string id = "o" + std::to_string(i == 61 ? 60 : i);
        if (i == 37) {
            objects += "<xConstructor type=\"zObject\" name=\"zImage\">" + XField("id", "<xString value=\"" + id + "\"/>") +
                       XField("width", "<xDouble value=\"10\"/>") + "</xConstructor>";
            expected.push_back("20:" + id);
        } else if (i % 2 == 0) {
            objects += Kind("zLine", id);
            expected.push_back("14:" + id);
        } else {
            objects += Group(id, "");
            expected.push_back("0:" + id);
        }
    }
    shared_ptr<IZavra> document;
    const Error error = LoadFromXml(Root(Prop("zObjects", "<array>" + objects + "</array>")), document);
    ASSERT_EQ(error.code, 0) << error.message;
    const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
    const std::vector<std::string> arrived = Arrived(*session->GetRoot());
    EXPECT_EQ(arrived, expected);
    int known = 0;
    for (const std::string& object : arrived)
        known += object.rfind("20:", 0) != 0;
    EXPECT_EQ(known, 99);
    EXPECT_EQ(session->Sync().message, "Object ID 'o60' is duplicated");
}

TEST(DocumentLoadTable, ABadObjectReadInPiecesIsNamedAtItsLineInTheWholeText)
{
    // Pieces of 1 KiB: the list is cut many times; the warning names the
    // line of the whole text, so the read falls back on the whole text.
    std::string objects;
    std::vector<std::string> expected;
    for (int i = 0; i < 400; ++i) {
        const std::string id = "o" + std::to_string(i);
        objects += "\n" + (i == 250 ? Kind("zCircle", id, Prop("radius", Dbl("inf"))) : Kind("zLine", id));
        if (i != 250)
            expected.push_back("14:" + id);
    }
    const XmlReader::PieceSize pieces(1024);
    const XmlReader::BadItemsLeftOut leaving;
    XmlReader::ReadFacts facts;
    zavra::test::LogCapture log;
    const shared_ptr<ZavraData> read =
        XmlReader::LoadFromString(Root(Prop("zObjects", "<array>" + objects + "</array>")), facts);
    EXPECT_EQ(WarningsOf(log.Lines()),
              "XmlReader: canvas object 'o250' on line 252 left out: field 'radius': Couldn't get 'value' as double\n");
    EXPECT_FALSE(facts.readInPieces);
    EXPECT_EQ(Arrived(*read), expected);
}

TEST(DocumentLoadTable, WhatTheParserRefusesIsLoggedWithItsOwnNameAndLine)
{
    // The refusal keeps its number alone; one more line, at error level,
    // carries tinyxml2's name for the fault and the line it met it on.
    struct Case {
        std::string text;
        std::string message;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"<zavra a=>", "XML parse error: 8", "XML parse error 8 is XML_ERROR_PARSING_ATTRIBUTE on line 1"},
        {"<zavra>\n\n<!-- x", "XML parse error: 12", "XML parse error 12 is XML_ERROR_PARSING_COMMENT on line 3"},
        // The parser names the line of the element that is closed wrongly.
        {"\n<zavra>\n</zavrb>", "XML parse error: 16", "XML parse error 16 is XML_ERROR_MISMATCHED_ELEMENT on line 2"},
        {"", "XML parse error: 15", "XML parse error 15 is XML_ERROR_EMPTY_DOCUMENT on line 1"},
        {"\xEF\xBB\xBF \n", "XML parse error: 15", "XML parse error 15 is XML_ERROR_EMPTY_DOCUMENT on line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        shared_ptr<IZavra> document;
        zavra::test::LogCapture log;
        const Error error = LoadFromXml(c.text, document);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ERROR|" + kTag + "|XmlReader::LoadFromString: " + c.logged}));
    }
}

TEST(DocumentLoadTable, EverySortOfBadItemIsLeftOutAloneAndNamed)
{
    // The fuzz seed with one bad item of each sort: a style declaration, a
    // path step, canvas objects with a non-finite number, of no kind, of a
    // wrong field value, and an arrow whose getter refuses (found after
    // the read, so named without a line).
    std::ifstream in(std::string(::zavra::test::SourceDir()) + "/tests/zdom2/document/fuzz/corpus/seeds/bad_items.xml",
                     std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    shared_ptr<IZavra> document;
    zavra::test::LogCapture log;
    const Error error = LoadFromXml(text.str(), document);
    ASSERT_EQ(error.code, 0) << error.message;
    EXPECT_EQ(WarningsOf(log.Lines()),
              "XmlReader: style declaration 'zLine' on line 5 left out: field 'styleBlock.alpha': Couldn't get "
              "'value' as double\n"
              "XmlReader: path step 0 (to 'a') on line 9 left out: field 'target': Expected 'ref' element name, got "
              "'string'\n"
              "XmlReader: canvas object 'nan' on line 14 left out: field 'localToWorld': Couldn't get 'x' as double\n"
              "XmlReader: canvas object 'foo' on line 17 left out: Invalid child element for ZObject: zFoo\n"
              "XmlReader: canvas object 'b' on line 18 left out: field 'width': Couldn't get 'value' as double\n"
              "LoadFromXml: canvas object 'arrow' left out: field 'connectorHead.target': Field target not present "
              "and has no default\n");
    EXPECT_EQ(Arrived(*document), (std::vector<std::string>{"0:a", "8:c"}));
    const auto path = document->GetPath();
    ASSERT_EQ(path->Size(), 2u);
    EXPECT_EQ(AsFlyToObject(*path->Get(0))->GetTarget(), "nan");
    EXPECT_EQ(AsFlyToObject(*path->Get(1))->GetTarget(), "a");
    const auto declarations = document->GetDocumentStyle()->GetStyleDeclarations();
    ASSERT_EQ(declarations->Size(), 1u);
    EXPECT_EQ(declarations->Get(0)->GetStyleSelector().ToString(), "zGroup");
    // A session opens over what is left; its full check names the child
    // and the target that no object answers any more.
    const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
    EXPECT_EQ(session->Sync().message, "Referenced child object with ID 'nan' does not exist");
}

}  // namespace document_load_table_test
} // namespace zdom2
