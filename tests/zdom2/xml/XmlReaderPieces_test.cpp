// Reading the canvas object list a piece of its text at a time, the pieces
// read on helper threads, gives what reading the whole text gives: the same
// document, the same warnings (with the lines of the whole text), the same
// faults, the same objects handed to a watch in the same order (a read in
// pieces that gives up tells the watch that it starts over) and the same
// count of generic values. Every text is read three ways, whole, with every
// object a piece of its own and with the pieces of an ordinary read, each
// both strictly and leaving bad items out (as a document is opened), and
// the three are compared; the table says which texts are read in pieces at
// all.

#include "tests/TestPaths.h"
#include "tests/foundation/LogCapture.h"
#include "RandomDocument.h"
#include "XmlTestSupport.h"
#include "zdom2/compare/DeepEqual.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zdom2 {
namespace xml_reader_pieces_test {

using namespace xmltest;

// What one read gives.
struct Outcome {
    std::string fault;
    std::vector<std::string> log;
    // Each object handed to the watch: its id (or "?"), and whether it was
    // read as a named kind.
    std::vector<std::string> watched;
    uint64_t genericStructures = 0;
    bool inPieces = false;
    shared_ptr<ZavraData> document;
};

Outcome Read(const std::string& text, size_t pieceBytes, bool leavingOut)
{
    const XmlReader::PieceSize size(pieceBytes);
    std::optional<XmlReader::BadItemsLeftOut> leaving;
    if (leavingOut)
        leaving.emplace();
    const ::zavra::test::LogCapture capture;
    Outcome outcome;
    XmlReader::ReadFacts facts;
    try {
        outcome.document = XmlReader::LoadFromString(text, facts, [&outcome](const shared_ptr<XTypeData>& object,
                                                                             bool namedKind) {
            const auto& fields = static_cast<const XConstructorData&>(*object).fields->values;
            const auto id = fields.find("id");
            const XType* value = id == fields.end() || !id->second ? nullptr : id->second->AsXType();
            outcome.watched.push_back((value && value->GetTag() == XTypeTag::STRING
                                           ? static_cast<const XString&>(*value).GetValue()
                                           : std::string("?")) +
                                      (namedKind ? " named" : " generic"));
        }, [&outcome] { outcome.watched.clear(); });
        outcome.genericStructures = facts.genericStructures;
        outcome.inPieces = facts.readInPieces;
    } catch (const std::runtime_error& e) {
        outcome.fault = e.what();
    }
    outcome.log = ::zavra::test::LogCapture::Lines();
    return outcome;
}

// Reads the text the three ways, strictly or leaving bad items out;
// whether the ordinary read was in pieces.
bool ExpectTheSameThreeWays(const std::string& text, bool leavingOut)
{
    const Outcome whole = Read(text, 0, leavingOut);
    EXPECT_FALSE(whole.inPieces);
    const Outcome ordinary = Read(text, 64 * 1024, leavingOut);
    const Outcome single = Read(text, 1, leavingOut);
    for (const Outcome* pieces : {&ordinary, &single}) {
        EXPECT_EQ(pieces->fault, whole.fault);
        EXPECT_EQ(pieces->log, whole.log);
        EXPECT_EQ(pieces->watched, whole.watched);
        EXPECT_EQ(pieces->genericStructures, whole.genericStructures);
        EXPECT_EQ(pieces->inPieces, ordinary.inPieces);
        EXPECT_EQ(pieces->document == nullptr, whole.document == nullptr);
        // Compared as generic values: a typed getter may refuse a generic
        // value the reader lets through for the checks after it.
        if (whole.document && pieces->document) {
            EXPECT_TRUE(DeepEqual(*pieces->document->GetXTypeData()->AsXType(),
                                  *whole.document->GetXTypeData()->AsXType()));
        }
    }
    return ordinary.inPieces;
}

// Both ways; whether the ordinary reads were in pieces (the same both ways).
bool ExpectTheSameThreeWays(const std::string& text)
{
    const bool strict = ExpectTheSameThreeWays(text, false);
    SCOPED_TRACE("leaving bad items out");
    const bool leaving = ExpectTheSameThreeWays(text, true);
    EXPECT_EQ(strict, leaving);
    return strict;
}

std::string Shape(int i)
{
    return Kind("zShape", "s" + std::to_string(i),
                Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>") + Prop("width", Dbl("80")));
}

std::string Shapes(int from, int to)
{
    std::string shapes;
    for (int i = from; i < to; ++i)
        shapes += Shape(i);
    return shapes;
}

// A canvas whose list holds `between` after its first three shapes.
std::string ListWith(const std::string& between)
{
    return Root(Prop("zObjects", "<array>\n " + Shapes(0, 3) + between + Shapes(3, 6) + "\n</array>") +
                Prop("path", "<array><flyToObject><target>" + Ref("s1") + "</target></flyToObject></array>"));
}

// A shape holding an extension field nested `levels` deep.
std::string Nested(int levels)
{
    std::string value = "<xInt value=\"1\"/>";
    for (int i = 0; i < levels; ++i)
        value = "<xArray>" + value + "</xArray>";
    return Objects(Kind("zShape", "deep",
                        Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>") + XFieldsOf({XField("n", value)})));
}

TEST(XmlReaderPieces, EachTextReadsAsTheWholeTextReads)
{
    struct Case {
        const char* what;
        std::string text;
        bool inPieces;
    };
    const std::string nothing = "<mask><nothing/></mask>";
    const std::vector<Case> cases = {
        {"plain objects", ListWith(""), true},
        {"comments and instructions between objects", ListWith("<!-- a -->\n<?pi x?>"), true},
        // Far more than one piece of an ordinary read.
        {"thousands of objects", Objects(Shapes(0, 2500)), true},
        {"text between objects", ListWith("stray"), false},
        {"a reference between objects", ListWith("&amp;"), false},
        {"CDATA between objects", ListWith("<![CDATA[x]]>"), false},
        {"a declaration between objects", ListWith("<!DOCTYPE x>"), false},
        // Warnings name lines of the whole text: the whole text is read.
        {"a warning in a late object",
         ListWith("\n\n" + Kind("zImage", "i", "<mask><nothing a=\"1\"/></mask>")), false},
        {"a warning after the list",
         Root(Prop("zObjects", Array({Shape(0)})) + Prop("backgroundSound", "<nothing>x</nothing>")), false},
        {"a second root", ListWith("") + "\n<extra/>", false},
        {"an object the parser refuses", ListWith("<zShape><id></zShape>"), false},
        {"an object the reader refuses", ListWith("<zShape/>"), false},
        // Pieces are parsed ahead of the reader: a fault far from where the
        // other stands.
        {"thousands of objects, the parser refusing one near the end",
         Objects(Shapes(0, 2500) + "<zShape><id></zShape>" + Shapes(2500, 2510)), false},
        {"thousands of objects, the reader refusing one near the start",
         Objects(Shapes(0, 3) + "<zShape/>" + Shapes(3, 2500)), false},
        {"an unknown kind", ListWith("<zNoSuchKind/>"), false},
        {"a list cut short", ListWith("").substr(0, 400), false},
        {"a list cut by a NUL", ListWith(std::string(1, '\0') + "<zShape/>"), false},
        {"two canvas lists", Root(Prop("zObjects", Array({Shape(0)})) + Prop("zObjects", Array({Shape(1)}))), false},
        {"a list under another name", Root(Prop("zObjects", "<list>" + Shape(0) + "</list>")), true},
        {"an empty list", Root(Prop("zObjects", "<array>\n</array>")), false},
        {"a list written empty", Root(Prop("zObjects", "<array/>")), false},
        {"no list", Root(Prop("zObjects", "")), false},
        {"the list inside a second root", Root("") + Objects(Shape(0)), false},
        {"repeated ids", Objects(Shape(1) + Shape(1)), true},
        {"an object in its own image", Objects(Kind("zImage", "i", nothing) + Shape(0)), true},
        // Around the parser's limit on nesting (it counts the root, the
        // list's property and the list as well).
        {"nesting well below the limit", Nested(80), true},
        {"nesting just below the limit", Nested(93), false},
        {"nesting at the limit", Nested(94), false},
        {"nesting past the limit", Nested(95), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExpectTheSameThreeWays(c.text), c.inPieces);
    }
}

// Random documents (every canvas kind, generic values, rich text) and the
// seeds of the document fuzz targets.
TEST(XmlReaderPieces, RandomDocumentsAndFuzzSeedsReadAsTheWholeTextReads)
{
    int inPieces = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("random " + std::to_string(seed));
        inPieces += ExpectTheSameThreeWays(RandomDocument(seed).Text());
    }
    EXPECT_GT(inPieces, 30);
    for (const char* folder : {"/tests/zdom2/document/fuzz/corpus/seeds", "/tests/zdom2/xml/fuzz/corpus/seeds"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(::zavra::test::SourceDir()) + folder)) {
            SCOPED_TRACE(entry.path().filename().string());
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            ExpectTheSameThreeWays(text.str());
        }
    }
}

// Documents of many pieces, read by several helpers at once: large random
// documents (every kind, generic values, rich text, a few bad values among
// thousands of objects) and the sample packages' documents.
TEST(XmlReaderPieces, LargeDocumentsAndTheSamplesReadAsTheWholeTextReads)
{
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("large random " + std::to_string(seed));
        const std::string text = RandomDocument(seed, 3000).Text();
        ASSERT_GT(text.size(), 4u * 64 * 1024);
        EXPECT_TRUE(ExpectTheSameThreeWays(text));
    }
    const std::filesystem::path samples = std::filesystem::path(::zavra::test::TestBinaryDir()) / "pieces-samples";
    const std::string command = "/usr/bin/python3 '" + std::string(::zavra::test::SourceDir()) +
                                "/tools/make-sample-packages.py' --no-media '" + samples.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* sample : {"classic", "topics"}) {
        SCOPED_TRACE(sample);
        std::ifstream in(samples / sample / "contents" / "zavra.xml", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty());
        EXPECT_TRUE(ExpectTheSameThreeWays(text.str()));
    }
}

} // namespace xml_reader_pieces_test
} // namespace zdom2
