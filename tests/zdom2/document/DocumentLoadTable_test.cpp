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
#include "zdom2/defaults/DefaultBackgroundData.h"
#include "zdom2/defaults/DefaultFontData.h"
#include "zdom2/defaults/DefaultOverviewData.h"
#include "zdom2/types/Zavra.h"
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

// The channel part of a captured log line. Lines have the form level|channel|text, as in
// "WARN|zavra_log:zdom2|...".
const std::string kTag = "zavra_log:zdom2";
// U+FFFD, the replacement character, as its three UTF-8 bytes. One of them stands for each
// character the reader had to replace.
const std::string kFFFD = "\xEF\xBF\xBD";

// The children are ready markup, not ids, so a case can put an entry of the wrong kind or a line
// feed between good references.
std::string Group(const std::string& id, const std::string& children)
{
    return Kind("zGroup", id, Prop("children", "<array>" + children + "</array>"));
}

// The ids and kinds of the canvas objects of a live root, as "tag:id".
std::vector<std::string> Arrived(const IZavra& root)
{
    // The number before the colon is the enumeration value of the object's tag. With the markup of
    // the cases below, a zGroup gives 0, a zLine 14, a zText 16 and a generic constructor 20.
    // Renumbering the tags would change the expectations throughout.
    std::vector<std::string> objects;
    const auto array = root.GetZObjects();
    for (uint64_t i = 0; i < array->Size(); ++i) {
        const auto object = array->Get(i);
        objects.push_back(std::to_string(static_cast<int>(object->GetTag())) + ":" + object->GetId());
    }
    return objects;
}

// Keeps the warnings of the zdom2 channel in the order they were logged and drops their prefix.
// Lines of another level or channel are passed over, so an expectation of "" says nothing about
// errors logged.
std::string WarningsOf(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The part cut off is "WARN|" and the channel and one more bar: 6 characters beside
        // the channel's 15, hence 21 in all.
        if (line.rfind("WARN|" + kTag + "|", 0) == 0)
            joined += line.substr(6 + kTag.size()) + "\n";
    }
    return joined;
}

// One row of the table. A row with a message is expected to be refused, and its callback may be
// null because it isn't called; a row without one must supply a callback, which the test calls
// unconditionally. The warnings are compared in both cases, since a text can be repaired first and
// refused afterwards.
struct LoadCase {
    // Names the row in the output of a failing check, so it should tell the row apart from the
    // others.
    const char* what;
    std::string text;
    std::string message; // "" when it opens
    std::string warnings; // each warning's text and a line feed
    // What a session over it holds; null for a refused text.
    std::function<void(Session&)> arrives;
};

// For warnings about the text as a whole, which carry the name of the loading function. Reader,
// further down, makes the shorter prefix used for a part of the document. Both end in a line feed
// to match what WarningsOf returns.
std::string Second(const std::string& text) { return "XmlReader::LoadFromString: " + text + "\n"; }

// The root's content beside one canvas object, line 'a', which must arrive
// whatever the content costs.
std::string Beside(const std::string& content)
{
    return Root(content + Prop("zObjects", "<array>" + Kind("zLine", "a") + "</array>"));
}
// Checks the line that Beside adds, with its tag. It fails as well if the faulty content produced
// a further object.
bool OnlyLineArrived(const IZavra& root)
{
    return Arrived(root) == std::vector<std::string>{"14:a"};
}
std::string Reader(const std::string& text) { return "XmlReader: " + text + "\n"; }
// This and the next two wrap the content in an element inside the field of the root with the same
// name. The content may hold several fields, good and bad, of that one record.
std::string Background(const std::string& content) { return Prop("background", Element("background", content)); }
std::string Overview(const std::string& content) { return Prop("overview", Element("overview", content)); }
std::string DocumentStyle(const std::string& content) { return Prop("documentStyle", Element("documentStyle", content)); }
// A class with its mandatory-looking name set, so that the warning can say which class it is
// about, as in "font class 'Title'". The second argument takes the field at fault.
std::string FontClass(const std::string& name, const std::string& more = "")
{
    return Element("fontClass", Prop("name", Str(name)) + more);
}
// The faces are joined markup, which lets a case mix a good and a bad face in one family.
std::string FontFamily(const std::string& name, const std::string& faces)
{
    return Element("fontFamily", Prop("fontFaces", "<array>" + faces + "</array>") + Prop("name", Str(name)));
}
// The source doubles as the face's name in warnings: a fault in the first face below is reported
// for 'a.ttf'.
std::string FontFace(const std::string& source, const std::string& more = "")
{
    return Element("fontFace", Prop("fontSrc", Str(source)) + more);
}
// Lines l0 ... l<n-1>, one a line: a text well past the size at which the
// reader checks for characters to repair beside its pass over the markup.
std::string ManyLines(int n)
{
    // Each object ends its own line, so what follows the block stands n lines further down. The
    // line numbers expected in the cases rest on this.
    std::string lines;
    for (int i = 0; i < n; ++i)
        lines += Kind("zLine", "l" + std::to_string(i)) + "\n";
    return lines;
}
// Holds l0 to l5999 and is shared by the three cases with thousands of objects. Changing the count
// moves the line numbers 6001 and 6002 and the object count 6001 that those cases expect.
const std::string kManyLines = ManyLines(6000);
// n attributes a0="0" a1="1" ...
std::string Attributes(int n)
{
    // The names are all different, so a tag built from them can be refused for their number but
    // not for a repeated name. The leading space lets the result follow a tag name directly. The
    // cases pass 300, above the 256 named in the message.
    std::string attributes;
    for (int i = 0; i < n; ++i)
        attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return attributes;
}

// A path of one step to 'a' with the given actions.
std::string StepWithActions(const std::string& actions)
{
    // The step goes to 'a', the line that Beside puts into the document, so that the step itself
    // has nothing wrong and only the actions are judged.
    return Prop("path", "<array>" + Element("flyToObject", Prop("actions", "<array>" + actions + "</array>") +
                                                                 Prop("target", Ref("a"))) +
                            "</array>");
}
std::vector<std::string> ActionsOfFirstStep(const IZavra& root)
{
    // Returns the tags as text so that a whole list can be compared at once. The path must have a
    // first step: the callers assert its size before they call this.
    std::vector<std::string> actions;
    const auto array = root.GetPath()->Get(0)->GetActions();
    for (uint64_t i = 0; i < array->Size(); ++i)
        actions.push_back(std::to_string(static_cast<int>(array->Get(i)->GetTag())));
    return actions;
}

// Comments and processing instructions stand before and after the root, between fields, in arrays,
// in an object, inside a run of text and before a number. Each place is read by different steps of
// the reader, so leaving one out would lose coverage.
const std::string kComments =
    "<?xml version=\"1.0\"?><!-- before --><?app start?>"
    "<zavra><!-- c --><zObjects><?pi?><array><!-- c -->" +
    Kind("zLine", "a", "<!-- c -->") + "<?pi x?>" +
    Kind("zText", "t", Prop("text", "<text><!--c--><p><!--c--><span>one <!--c-->two</span></p><width><!--c-->5</width></text>")) +
    "</array></zObjects><xFields><!-- c --><?pi?>" +
    XField("extra", "<xArray><!-- c --><xInt value=\"1\"/><?pi?></xArray>") + XField("r", "<xRecord type=\"r\"><!-- c --></xRecord>") +
    "</xFields></zavra><!-- after --><?app end?>";

// The table is built once, at the first call from the running test, and handed out by reference.
// Most rows follow one pattern: the faulty part, the exact warning, then a look at the neighbours
// that must have stayed.
const std::vector<LoadCase>& Cases()
{
    static const std::vector<LoadCase> cases = {
        {"repeated ids: both objects arrive, Sync names the id",
         Root(Prop("zObjects", "<array>" + Kind("zLine", "x") + Group("x", "") + Kind("zLine", "y") + "</array>")),
         "", "",
         [](Session& session) {
             // The repeated id belongs to a line and to a group. Both keep their place and kind,
             // so neither replaces the other on loading.
             EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:x", "0:x", "14:y"}));
             // Opening doesn't object to the repeated id; the session's check in Sync does, with a
             // code of its own.
             const Error sync = session.Sync();
             EXPECT_EQ(sync.code, 7);
             EXPECT_EQ(sync.message, "Object ID 'x' is duplicated");
         }},
        {"comments and processing instructions wherever XML allows them", kComments, "", "",
         [](Session& session) {
             EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:a", "16:t"}));
             // The cast relies on object 1 being the zText, which the list of ids above shows by
             // its tag 16.
             const auto text = static_cast<const IZText&>(*session.GetRoot()->GetZObjects()->Get(1)).GetText();
             // The comment between "one " and "two" neither ends the span nor drops the text after
             // it, and the blank before it is kept.
             EXPECT_EQ(text.GetParagraph(0).GetUtf8Text(), "one two");
             // The width too is read past a comment that comes before its digits.
             EXPECT_EQ(text.GetWidth(), 5);
             EXPECT_EQ(session.GetRoot()->GetXFields()->GetFieldNames(), (std::vector<std::string>{"extra", "r"}));
         }},
        {"a kind named in a generic value without all its fields stays generic",
         Root(Prop("zObjects", "<array>" + Kind("zLine", "a") +
                                   "<xConstructor type=\"zObject\" name=\"zImage\">" + XField("id", "<xString value=\"img\"/>") +
                                   "</xConstructor></array>")),
         "", "",
         [](Session& session) {
             // The value names zImage but has only an id. It is therefore not turned into an
             // image: it keeps the generic tag 20, and its id can still be read.
             EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:a", "20:img"}));
             const auto generic = session.GetRoot()->GetZObjects()->Get(1);
             // A cast to a reference throws if the object is of another class, so this line checks
             // the class as well as the name that was kept.
             EXPECT_EQ(dynamic_cast<const IZObjectXConstructor&>(*generic).GetName(), "zImage");
         }},
        {"invalid UTF-8 in a value is read as U+FFFD", Root("\n" + Prop("zObjects", "<array>" + Kind("zLine", "a\xFF\xC3z") + "</array>")),
         "", Second("2 character(s) that XML does not allow (malformed UTF-8, a control character or a reference to "
                    "one) read as U+FFFD, the first on line 2"),
         [](Session& session) {
             EXPECT_EQ(Arrived(*session.GetRoot()), (std::vector<std::string>{"14:a" + kFFFD + kFFFD + "z"}));
         }},
        {"invalid UTF-8 after thousands of objects is read as U+FFFD",
         Root("\n" + Prop("zObjects", "<array>" + kManyLines + Kind("zLine", "z\xFF") + "</array>")), "",
         Second("1 character(s) that XML does not allow (malformed UTF-8, a control character or a reference to "
                "one) read as U+FFFD, the first on line 6002"),
         [](Session& session) {
             const std::vector<std::string> arrived = Arrived(*session.GetRoot());
             // The assertion has to come first, since front and back must not be called on an
             // empty vector.
             ASSERT_EQ(arrived.size(), 6001u);
             EXPECT_EQ(arrived.front(), "14:l0");
             EXPECT_EQ(arrived.back(), "14:z" + kFFFD);
         }},
        {"a tag of too many attributes after thousands of objects and a character to repair",
         Root(Prop("zObjects", "<array>" + kManyLines + Kind("zLine", "z\x01") +
                                   "<zLine" + Attributes(300) + "/></array>")),
         "XML element with more than 256 attributes",
         Second("1 character(s) that XML does not allow (malformed UTF-8, a control character or a reference to "
                "one) read as U+FFFD, the first on line 6001"),
         nullptr},
        {"a tag of too many attributes after thousands of objects",
         Root(Prop("zObjects", "<array>" + kManyLines + "<zLine" + Attributes(300) + "/></array>")),
         "XML element with more than 256 attributes", "", nullptr},
        {"a reference to NUL no longer empties a value",
         Root(Prop("zObjects", "<array>" + Kind("zLine", "a&#0;b") + Kind("zLine", "c&#x1;") + "</array>")), "",
         Second("2 character(s) that XML does not allow (malformed UTF-8, a control character or a reference to one) "
                "read as U+FFFD, the first on line 1"),
         [](Session& session) {
             // Both a decimal and a hexadecimal reference to a forbidden character count. Each
             // whole reference gives a single U+FFFD, and the text after it, here the b, is still
             // read.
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
        // A fault outside the canvas objects, steps and declarations costs
        // the smallest part that holds it: an element of an array, or the
        // field of a record, which takes its default.
        {"text among the objects is skipped", Objects("text" + Kind("zLine", "a")), "",
         Reader("text on line 1 skipped: Unexpected non-element node in array"),
         [](Session& session) { EXPECT_TRUE(OnlyLineArrived(*session.GetRoot())); }},
        {"a CDATA section among the steps is skipped",
         Beside(Prop("path", "<array><![CDATA[x]]>" + Element("flyToOverview", "") + "</array>")), "",
         Reader("text on line 1 skipped: Unexpected non-element node in array"),
         [](Session& session) {
             // A CDATA section is treated like text between elements. It takes no step with it,
             // and the step that follows is read as usual.
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             EXPECT_EQ(session.GetRoot()->GetPath()->Size(), 1u);
         }},
        {"an aspect ratio of the wrong kind takes its default", Beside(Prop("aspectRatio", Int("3"))), "",
         Reader("field 'aspectRatio' on line 1 takes its default: Expected 'aspectRatio' element name, got 'int'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // "off" is the default, so it shows that the int 3 was not taken over in some
             // converted form.
             EXPECT_EQ(session.GetRoot()->GetAspectRatio().ToString(), "off");
         }},
        {"a second value of a field of the root is left out",
         Beside(Prop("aspectRatio", "<aspectRatio value=\"4:3\"/>") + "\n" + Prop("aspectRatio", Int("3"))), "",
         Reader("field 'aspectRatio' on line 2 left out: Duplicate property 'aspectRatio' in Zavra"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // The first value stays. The second is left out for being a duplicate, before its
             // kind matters: the warning doesn't mention that an int stood there.
             EXPECT_EQ(session.GetRoot()->GetAspectRatio().ToString(), "4:3");
         }},
        {"an element of no field of the root is left out", Beside("<styleClasses/>"), "",
         Reader("field 'styleClasses' on line 1 left out: Unknown property for Zavra: styleClasses"),
         [](Session& session) { EXPECT_TRUE(OnlyLineArrived(*session.GetRoot())); }},
        {"a document kind of the wrong kind takes its default",
         Beside(XFieldsOf({XField("zavraType", "<xString value=\"converted-from-core\"/>"),
                           XField("extra", "<xInt value=\"1\"/>")})),
         "",
         Reader("field 'zavraType' on line 1 takes its default: Extension field 'zavraType' of Zavra holds a string "
                "value where a enumeration value belongs"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // The document kind is kept as an extension field, but it has a typed getter. With a
             // string in place of the enumeration value it reads as the default "kolvo".
             EXPECT_EQ(session.GetRoot()->GetZavraType().ToString(), "kolvo");
             // The unusable entry is gone from the extension fields, while its neighbour "extra"
             // stays.
             EXPECT_EQ(session.GetRoot()->GetXFields()->GetFieldNames(), (std::vector<std::string>{"extra"}));
         }},
        {"a background field of the wrong kind takes its default, the layers stay",
         Beside(Background(Prop("layerType", Bool("true")) + Prop("layers", Array({Element("backgroundImage", "")})))),
         "",
         Reader("field 'background.layerType' on line 1 takes its default: Expected 'backgroundLayerType' element "
                "name, got 'bool'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             const auto background = session.GetRoot()->GetBackground();
             // Compared with freshly made default data, not with a literal, so the check holds
             // whatever the default layer type is.
             EXPECT_EQ(background->GetLayerType().ToString(),
                       CreateDefaultBackgroundData()->GetLayerType().ToString());
             // The fault cost the one field. The layers, read after it from the same background,
             // are still there.
             EXPECT_EQ(background->GetLayers()->Size(), 1u);
         }},
        {"a bad background layer is left out alone",
         Beside(Background(Prop("layers", Array({Element("backgroundImage", Prop("depth", Str("far"))),
                                                 Element("backgroundSwfGraphics", "")})))),
         "",
         Reader("background layer 0 on line 1 left out: field 'depth': Expected 'double' element name, got 'string'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             const auto layers = session.GetRoot()->GetBackground()->GetLayers();
             // The layer at index 0 was left out, so the one that was second is now the first. The
             // size is asserted because Get(0) needs an element.
             ASSERT_EQ(layers->Size(), 1u);
             EXPECT_EQ(layers->Get(0)->GetTag(), BackgroundLayerTag::BackgroundSwfGraphics);
         }},
        {"an overview field of the wrong kind takes its default, the rest stays",
         Beside(Overview(Prop("minimumScale", "<transform2D x=\"0\" y=\"0\" scale=\"2\" rotation=\"0\"/>") +
                         Prop("usesSmartStructure", Str("yes")))),
         "",
         Reader("field 'overview.usesSmartStructure' on line 1 takes its default: Expected 'bool' element name, got "
                "'string'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             const auto overview = session.GetRoot()->GetOverview();
             // "yes" is a string, not a bool, and is not interpreted; the default applies.
             EXPECT_EQ(overview->GetUsesSmartStructure(), CreateDefaultOverviewData()->GetUsesSmartStructure());
             // Stops the callback before FromJust is asked of a nothing value.
             ASSERT_TRUE(overview->GetMinimumScale()->IsJust());
             // The scale of 2 given in the text shows that the overview is the one that was read,
             // not a default put in its place.
             EXPECT_EQ(overview->GetMinimumScale()->FromJust().scale, 2);
         }},
        {"a smart structure's child of the wrong kind is left out alone",
         Beside(Overview(Prop("smartStructure",
                              Element("linearSmartStructure",
                                      Prop("children", Array({Ref("a"), Str("b"), Ref("c")})) + Prop("id", Str("s")))))),
         "",
         Reader("entry 1 of field 'overview.smartStructure.children' on line 1 left out: Expected 'ref' element name, "
                "got 'string'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             const auto structure = session.GetRoot()->GetOverview()->GetSmartStructure();
             ASSERT_TRUE(structure->IsJust());
             const auto children = structure->FromJust()->GetChildren();
             // Entry 1 of a, b, c is removed and the rest close up, so c moves from index 2 to 1.
             ASSERT_EQ(children->Size(), 2u);
             EXPECT_EQ(children->Get(0), "a");
             // No object 'c' exists in this document, and the entry stays all the same. The reader
             // drops entries it can't read, not ids that lead nowhere.
             EXPECT_EQ(children->Get(1), "c");
         }},
        // Inside a canvas object too: the group, its good children and
        // the step to it stay.
        {"a group's child of the wrong kind is left out alone",
         Root(Prop("path", "<array>" + Element("flyToObject", Prop("target", Ref("g"))) + "</array>") +
              Prop("zObjects", "<array>" + Group("g", Ref("a") + "\n" + Str("b") + Ref("c")) + Kind("zLine", "a") +
                                   Kind("zLine", "c") + "</array>")),
         "",
         Reader("entry 1 of field 'children' of canvas object 'g' on line 2 left out: Expected 'ref' element name, "
                "got 'string'"),
         [](Session& session) {
             const auto root = session.GetRoot();
             // The group keeps its place in front of the two lines although one of its entries was
             // bad.
             ASSERT_EQ(Arrived(*root), (std::vector<std::string>{"0:g", "14:a", "14:c"}));
             // Reaches the children through the interface that kinds with children offer. The
             // result is dereferenced directly, so object 0 has to be such a kind, as the
             // assertion above establishes.
             const auto children = AsHasChildren(*root->GetZObjects()->Get(0))->GetChildren();
             ASSERT_EQ(children->Size(), 2u);
             EXPECT_EQ(children->Get(0), "a");
             EXPECT_EQ(children->Get(1), "c");
             ASSERT_EQ(root->GetPath()->Size(), 1u);
             // The step stands before the objects in the text and names the group. It would point
             // at nothing if the bad entry had cost the whole group.
             EXPECT_EQ(AsFlyToObject(*root->GetPath()->Get(0))->GetTarget(), "g");
             EXPECT_EQ(session.Sync().code, 0);
         }},
        {"a smart structure of no kind takes its default",
         Beside(Overview(Prop("smartStructure", Element("ringSmartStructure", Prop("id", Str("s")))))), "",
         Reader("field 'overview.smartStructure' on line 1 takes its default: Invalid child element for "
                "SmartStructure: ringSmartStructure"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // The element names no known structure, so there is nothing to keep a part of. The
             // whole field falls back to its default, which is nothing.
             EXPECT_TRUE(session.GetRoot()->GetOverview()->GetSmartStructure()->IsNothing());
         }},
        {"a logo of another element takes its default", Beside(Prop("logo", Element("sound", ""))), "",
         Reader("field 'logo' on line 1 takes its default: Invalid element name 'sound', expecting 'logo'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // A sound in the place of a logo is not read as far as it would go; the field is
             // nothing, as if it had not been given.
             EXPECT_TRUE(session.GetRoot()->GetLogo()->IsNothing());
         }},
        {"a background sound field of the wrong kind takes its default, on its own line",
         Beside("\n" + Prop("backgroundSound", Element("sound", Prop("mediaLength", Dbl("1.5")) +
                                                                   Prop("offlineAssetId", Str("s.mp3"))))),
         "",
         Reader("field 'backgroundSound.mediaLength' on line 2 takes its default: Expected 'int' element name, got "
                "'double'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             const auto sound = session.GetRoot()->GetBackgroundSound();
             ASSERT_TRUE(sound->IsJust());
             // "1.5" came as a double where an int belongs. It is not rounded, and the length is
             // that of default sound data.
             EXPECT_EQ(sound->FromJust()->GetMediaLength(), CreateDefaultSoundData()->GetMediaLength());
             // The asset id follows the bad field in the text and is still read, so the sound is
             // usable.
             EXPECT_EQ(sound->FromJust()->GetOfflineAssetId()->FromJust(), "s.mp3");
         }},
        {"template information without a mandatory field takes its default",
         Beside(Prop("templateInfo", Element("templateInfo", Prop("baseId", Str("b"))))), "",
         Reader("field 'templateInfo' on line 1 takes its default: field 'themeId': Mandatory property 'themeId' for "
                "TemplateInfo is missing"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // A mandatory field has no default to fall back on, so the fault moves up one level:
             // the whole template information becomes nothing, and the good baseId goes with it.
             // Compare the sound above, where the bad field alone was replaced.
             EXPECT_TRUE(session.GetRoot()->GetTemplateInfo()->IsNothing());
         }},
        {"a document style of another element takes its default",
         Beside(Prop("documentStyle", Element("styleBlock", ""))), "",
         Reader("field 'documentStyle' on line 1 takes its default: Invalid element name 'styleBlock', expecting "
                "'documentStyle'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // The default style has no declarations, which shows that nothing of the wrong
             // element was taken in.
             EXPECT_EQ(session.GetRoot()->GetDocumentStyle()->GetStyleDeclarations()->Size(), 0u);
         }},
        {"a bad font class is left out alone",
         Beside(DocumentStyle(Prop("fontClasses", Array({FontClass("Title", Prop("fontWeight", Str("heavy"))),
                                                         FontClass("Body")})))),
         "",
         Reader("font class 'Title' on line 1 left out: field 'fontWeight': Expected 'fontWeight' element name, got "
                "'string'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             const auto classes = session.GetRoot()->GetDocumentStyle()->GetFontClasses();
             // One of two classes remains, and Body takes the first index. An item of a list has a
             // smaller cost than a field: the list goes on without it instead of taking a default.
             ASSERT_EQ(classes->Size(), 1u);
             EXPECT_EQ(classes->Get(0)->GetName(), "Body");
         }},
        {"a bad font family is left out alone",
         Beside(DocumentStyle(Prop("fontFamilies", Array({Element("fontFamily", Prop("name", Str("Lato"))),
                                                          FontFamily("Inter", FontFace("inter.ttf"))})))),
         "",
         Reader("font family 'Lato' on line 1 left out: field 'fontFaces': Mandatory property 'fontFaces' for "
                "FontFamily is missing"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             const auto families = session.GetRoot()->GetDocumentStyle()->GetFontFamilies();
             // Lato has a name but no faces, and faces are mandatory for a family, so the family
             // goes as a whole. Inter isn't affected.
             ASSERT_EQ(families->Size(), 1u);
             EXPECT_EQ(families->Get(0)->GetName(), "Inter");
         }},
        {"a bad font face is left out, its family stays",
         Beside(DocumentStyle(Prop("fontFamilies", Array({FontFamily("Lato", FontFace("a.ttf", Prop("fontStyle", Int("1"))) +
                                                                                  FontFace("b.ttf"))})))),
         "",
         Reader("font face 'a.ttf' on line 1 left out: field 'fontStyle': Expected 'fontStyle' element name, got "
                "'int'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             const auto families = session.GetRoot()->GetDocumentStyle()->GetFontFamilies();
             // Here the fault lies one level deeper than in the previous case, within a face. The
             // loss stops at that face, and the family survives with its other one.
             ASSERT_EQ(families->Size(), 1u);
             const auto faces = families->Get(0)->GetFontFaces();
             ASSERT_EQ(faces->Size(), 1u);
             // The face left is the second of the text, now at index 0.
             EXPECT_EQ(faces->Get(0)->GetFontSrc(), "b.ttf");
         }},
        {"a bad path action is left out, its step stays",
         Beside(StepWithActions(Element("fadeInObject", Prop("target", Str("a"))) + Element("zoomToOverview", ""))), "",
         Reader("path action 0 (to 'a') on line 1 left out: field 'target': Expected 'ref' element name, got "
                "'string'"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // Checked before the actions are read, because ActionsOfFirstStep takes the first
             // step without looking at the size.
             ASSERT_EQ(session.GetRoot()->GetPath()->Size(), 1u);
             // The target was a string, not a reference, and yet the warning says "(to 'a')": the
             // label takes what id it can find so that the action can be recognised. The remaining
             // action is compared by its tag.
             EXPECT_EQ(ActionsOfFirstStep(*session.GetRoot()),
                       (std::vector<std::string>{std::to_string(static_cast<int>(PathActionTag::ZoomToOverview))}));
         }},
        {"a bad narrative costs only its action",
         Beside(StepWithActions(
             Element("zoomToOverview",
                     XFieldsOf({XField("narrative", "<xJust><xConstructor type=\"narrative\" name=\"plainTextNarrative\">" +
                                                        XField("text", "<xInt value=\"1\"/>") + "</xConstructor></xJust>")})) +
             Element("fadeOutObject", Prop("target", Ref("a"))))),
         "",
         Reader("path action 0 on line 1 left out: field 'narrative.text': Constructor 'plainTextNarrative' of "
                "narrative, field 'text' holds a int value where a string value belongs"),
         [](Session& session) {
             EXPECT_TRUE(OnlyLineArrived(*session.GetRoot()));
             // A narrative is stored among the extension fields but has a typed reader, so a wrong
             // value inside it counts as a fault. The smallest item around it is the action, and
             // the step remains.
             ASSERT_EQ(session.GetRoot()->GetPath()->Size(), 1u);
             // The second action follows the bad one and is the only one left.
             EXPECT_EQ(ActionsOfFirstStep(*session.GetRoot()),
                       (std::vector<std::string>{std::to_string(static_cast<int>(PathActionTag::FadeOutObject))}));
         }},
        // What would hang, or leaves nothing to read, stays refused.
        {"an object inside itself", Root(Prop("zObjects", "<array>" + Group("g", Ref("g")) + "</array>")),
         "Object with ID 'g' contains itself as a descendant", "", nullptr},
        {"a root of another name", "<zavrb>" + Prop("zObjects", "<array>" + Kind("zLine", "a") + "</array>") + "</zavrb>",
         "Invalid element name 'zavrb', expecting 'zavra'", "", nullptr},
        {"no root element", "<?xml version=\"1.0\"?><!-- nothing else -->", "XML document has no root element", "",
         nullptr},
        {"an unterminated comment", "<zavra><!-- x", "XML parse error: 12", "", nullptr},
    };
    return cases;
}

TEST(DocumentLoadTable, EachInputOpensWithItsWarningsOrIsRefusedWithItsMessage)
{
    for (const LoadCase& c : Cases()) {
        // Adds the row's name to each failure within this turn of the loop.
        SCOPED_TRACE(c.what);
        shared_ptr<IZavra> document;
        // Declared outside the block because both results are compared after the capture has
        // ended; the block assigns them.
        Error error(Error::kGeneralError);
        std::string warnings;
        {
            // The capture covers the load alone. Its lines have to be taken before the block
            // closes and ends it, and what the session or the writer logs later must not mix with
            // them.
            zavra::test::LogCapture log;
            error = LoadFromXml(c.text, document);
            warnings = WarningsOf(log.Lines());
        }
        EXPECT_EQ(error.message, c.message);
        // The whole text is compared, so a missing, additional or reordered warning fails the row.
        EXPECT_EQ(warnings, c.warnings);
        // A refused row ends here. Its document pointer began as null and must still be null, and
        // its callback may be null too, so the steps below can't be run for it.
        if (!c.message.empty()) {
            EXPECT_EQ(error.code, 2);
            EXPECT_FALSE(document);
            continue;
        }
        // A failure leaves the whole test, not just this row, since the document is dereferenced
        // next.
        ASSERT_EQ(error.code, 0);
        // The callback given to the session does nothing; these rows look only at what the session
        // holds.
        const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
        c.arrives(*session);

        // Written back, the document is well-formed XML, and it opens again
        // without a word.
        std::string written;
        // Written from the session's root rather than from the loaded document, so the text has
        // passed through the live objects as well.
        ASSERT_EQ(SaveToXml(*session->GetRoot(), written).code, 0);
        // The empty string means that expat had no complaint. The written text is printed when it
        // had one.
        EXPECT_EQ(ExpatError(written), "") << written;
        shared_ptr<IZavra> again;
        zavra::test::LogCapture log;
        EXPECT_EQ(LoadFromXml(written, again).code, 0);
        // Whatever caused a warning was left out, set to its default or replaced by U+FFFD when
        // first read. The written text holds only the outcome, so a second load that warns would
        // mean that the writer let a fault through.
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
        // Object 61 takes the id o60. As 60 is even and 61 odd, the id is shared by a line and a
        // group, and both are expected to arrive.
        const std::string id = "o" + std::to_string(i == 61 ? 60 : i);
        // Asked before the test for even and odd: 37 would otherwise become a group.
        if (i == 37) {
            // The id and a width are present, but that is less than an image needs, so the value
            // keeps the generic tag 20.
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
    // Compares all hundred entries with their order and kind, which shows that the odd ones didn't
    // shift or change their neighbours.
    EXPECT_EQ(arrived, expected);
    // Counts the objects of a known kind. The prefix test is true for an entry that doesn't start
    // with "20:", and true adds 1, so 100 objects with one generic value give 99.
    int known = 0;
    for (const std::string& object : arrived)
        known += object.rfind("20:", 0) != 0;
    EXPECT_EQ(known, 99);
    // The generic image isn't what Sync complains about; its message concerns the repeated id.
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
    // These two objects are not passed to the reader; they act on it for as long as they exist.
    // They therefore need names and must be made before the read and live until it is over.
    const XmlReader::PieceSize pieces(1024);
    const XmlReader::BadItemsLeftOut leaving;
    // Filled by the read with how it went, which the check on readInPieces uses below.
    XmlReader::ReadFacts facts;
    zavra::test::LogCapture log;
    const shared_ptr<ZavraData> read =
        XmlReader::LoadFromString(Root(Prop("zObjects", "<array>" + objects + "</array>")), facts);
    // Compared in full, so the object must be named once. A fallback that left the warning of the
    // first attempt in the log would show up here as a second line.
    EXPECT_EQ(WarningsOf(log.Lines()),
              "XmlReader: canvas object 'o250' on line 252 left out: field 'radius': Couldn't get 'value' as double\n");
    // False although the piece size is far below the length of the text: the result comes from the
    // read of the whole text.
    EXPECT_FALSE(facts.readInPieces);
    // The other 399 objects are there in their order, none lost or doubled by the change from
    // pieces to the whole.
    EXPECT_EQ(Arrived(*read), expected);
}

TEST(DocumentLoadTable, WhatTheParserRefusesIsLoggedWithItsOwnNameAndLine)
{
    // The refusal keeps its number alone; one more line, at error level,
    // carries tinyxml2's name for the fault and the line it met it on.
    struct Case {
        // An input, the message the caller receives and the text that goes to the log. The message
        // has the number alone, the log adds the name and the line.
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
        // All captured lines are compared here, not just the warnings as elsewhere. So the refusal
        // logs exactly one line, at error level, and nothing beside it.
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ERROR|" + kTag + "|XmlReader::LoadFromString: " + c.logged}));
    }
}

// A seed of the document fuzz target opened as the viewer opens a document;
// `warnings` gets what it logged (see WarningsOf). Null when it is refused.
shared_ptr<IZavra> OpenSeed(const char* name, std::string& warnings)
{
    // Opened in binary mode so that the bytes reach the reader unchanged; a translation of line
    // ends could alter what is tested.
    std::ifstream in(std::string(::zavra::test::SourceDir()) + "/tests/zdom2/document/fuzz/corpus/seeds/" + name,
                     std::ios::binary);
    // A file that can't be opened is reported by name but doesn't stop the function. The empty
    // text is then refused, and the null result stops the caller at its assertion.
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    shared_ptr<IZavra> document;
    // Made right before the load and read right after it, so the warnings handed back are those of
    // this load.
    zavra::test::LogCapture log;
    const Error error = LoadFromXml(text.str(), document);
    EXPECT_EQ(error.code, 0) << error.message;
    warnings = WarningsOf(log.Lines());
    return document;
}

TEST(DocumentLoadTable, EverySortOfBadItemIsLeftOutAloneAndNamed)
{
    // The fuzz seed with one bad item of each sort: a style declaration, a
    // path step, a path action, a background layer, a font class, canvas
    // objects with a non-finite number, of no kind, of a wrong field value,
    // and an arrow whose getter refuses (found after the read, so named
    // without a line); a group's child of the wrong kind; fields of the
    // root and the overview of the wrong kind, and text among the objects.
    std::string warnings;
    const shared_ptr<IZavra> document = OpenSeed("bad_items.xml", warnings);
    ASSERT_TRUE(document);
    // The warnings come in the order of the text, by rising line number. The arrow is the
    // exception: it is found by LoadFromXml once the read is over, so it comes last, with the
    // other prefix and no line.
    EXPECT_EQ(warnings,
              "XmlReader: field 'aspectRatio' on line 5 takes its default: Expected 'aspectRatio' element name, got "
              "'int'\n"
              "XmlReader: background layer 0 on line 7 left out: field 'depth': Expected 'double' element name, got "
              "'string'\n"
              "XmlReader: font class 'Title' on line 11 left out: field 'fontWeight': Expected 'fontWeight' element "
              "name, got 'string'\n"
              "XmlReader: style declaration 'zLine' on line 14 left out: field 'styleBlock.alpha': Couldn't get "
              "'value' as double\n"
              "XmlReader: field 'overview.usesSmartStructure' on line 17 takes its default: Expected 'bool' element "
              "name, got 'string'\n"
              "XmlReader: path step 0 (to 'a') on line 19 left out: field 'target': Expected 'ref' element name, got "
              "'string'\n"
              "XmlReader: path action 0 (to 'a') on line 21 left out: field 'target': Expected 'ref' element name, "
              "got 'string'\n"
              "XmlReader: canvas object 'nan' on line 24 left out: field 'localToWorld': Couldn't get 'x' as double\n"
              "XmlReader: entry 1 of field 'children' of canvas object 'a' on line 25 left out: Expected 'ref' "
              "element name, got 'token'\n"
              "XmlReader: text on line 27 skipped: Unexpected non-element node in array\n"
              "XmlReader: canvas object 'foo' on line 28 left out: Invalid child element for ZObject: zFoo\n"
              "XmlReader: canvas object 'b' on line 29 left out: field 'width': Couldn't get 'value' as double\n"
              "LoadFromXml: canvas object 'arrow' left out: field 'connectorHead.target': Field target not present "
              "and has no default\n");
    // The objects nan, foo, b and arrow are gone, each for a fault of its own, and a and c keep
    // their order.
    EXPECT_EQ(Arrived(*document), (std::vector<std::string>{"0:a", "8:c"}));
    const auto children = AsHasChildren(*document->GetZObjects()->Get(0))->GetChildren();
    // Both children name objects that were left out. Their entries are well-formed references and
    // so they stay; only the entry of the wrong kind was removed.
    ASSERT_EQ(children->Size(), 2u);
    EXPECT_EQ(children->Get(0), "nan");
    EXPECT_EQ(children->Get(1), "arrow");
    const auto path = document->GetPath();
    // The bad step stood first, so the two good ones move up. The first of them still leads to
    // 'nan', which has no object any more.
    ASSERT_EQ(path->Size(), 2u);
    EXPECT_EQ(AsFlyToObject(*path->Get(0))->GetTarget(), "nan");
    EXPECT_EQ(AsFlyToObject(*path->Get(1))->GetTarget(), "a");
    // The second step lost its bad action only, and the other is now at index 0.
    ASSERT_EQ(path->Get(1)->GetActions()->Size(), 1u);
    EXPECT_EQ(path->Get(1)->GetActions()->Get(0)->GetTag(), PathActionTag::ZoomToOverview);
    const auto declarations = document->GetDocumentStyle()->GetStyleDeclarations();
    ASSERT_EQ(declarations->Size(), 1u);
    // The declaration for zLine went because of its alpha value; the one for zGroup is untouched.
    EXPECT_EQ(declarations->Get(0)->GetStyleSelector().ToString(), "zGroup");
    const auto classes = document->GetDocumentStyle()->GetFontClasses();
    ASSERT_EQ(classes->Size(), 1u);
    EXPECT_EQ(classes->Get(0)->GetName(), "Body");
    const auto layers = document->GetBackground()->GetLayers();
    ASSERT_EQ(layers->Size(), 1u);
    EXPECT_EQ(layers->Get(0)->GetTag(), BackgroundLayerTag::BackgroundSwfGraphics);
    // The int in its place was refused, so the default is in force, as in the table above.
    EXPECT_EQ(document->GetAspectRatio().ToString(), "off");
    EXPECT_EQ(document->GetOverview()->GetUsesSmartStructure(), CreateDefaultOverviewData()->GetUsesSmartStructure());
    // A session opens over what is left; its full check names the child
    // and the target that no object answers any more.
    const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
    EXPECT_EQ(session->Sync().message, "Referenced child object with ID 'nan' does not exist");
}

// Children of every sort of container, each list with bad entries of
// several sorts among good ones: each bad entry is left out alone, and the
// container stays with its good children in order; an object whose other
// field is bad is left out whole, its children with it.
TEST(DocumentLoadTable, EveryBadEntryOfAListOfReferencesIsLeftOutAlone)
{
    std::string warnings;
    const shared_ptr<IZavra> document = OpenSeed("bad_references.xml", warnings);
    ASSERT_TRUE(document);
    // Entries are counted from 0 among the elements (a comment or text is
    // none); the shape 'x' has its bad entry named before the bad field
    // that costs all of it.
    EXPECT_EQ(warnings,
              "XmlReader: entry 1 of field 'overview.smartStructure.children' on line 6 left out: Expected 'value' "
              "attribute\n"
              "XmlReader: entry 1 of field 'children' of canvas object 'g' on line 12 left out: Expected 'ref' element "
              "name, got 'string'\n"
              "XmlReader: entry 2 of field 'children' of canvas object 'g' on line 12 left out: Expected 'value' "
              "attribute\n"
              "XmlReader: entry 4 of field 'children' of canvas object 'g' on line 12 left out: Expected 'value' "
              "attribute\n"
              "XmlReader: text on line 12 skipped: Unexpected non-element node in array\n"
              "XmlReader: entry 0 of field 'children' of canvas object 'f' on line 13 left out: Expected 'ref' element "
              "name, got 'token'\n"
              "XmlReader: entry 0 of field 'children' of canvas object 'c' on line 14 left out: Expected 'ref' element "
              "name, got 'int'\n"
              "XmlReader: entry 0 of field 'children' of canvas object 'x' on line 15 left out: Expected 'ref' element "
              "name, got 'bool'\n"
              "XmlReader: canvas object 'x' on line 15 left out: field 'width': Expected 'double' element name, got "
              "'string'\n");
    const auto objects = document->GetZObjects();
    std::vector<std::string> ids;
    for (uint64_t i = 0; i < objects->Size(); ++i)
        ids.push_back(objects->Get(i)->GetId());
    // Asserted, because the checks below address g, f and c by the indexes 0, 1 and 2. The shape x
    // is missing as a whole: its width was bad, which no removal of an entry could make good.
    ASSERT_EQ(ids, (std::vector<std::string>{"g", "f", "c", "a", "b"}));
    // Collects the children of one object by its index in the list. The index must be that of an
    // object that can have children, since the result of AsHasChildren is dereferenced at once.
    const auto childrenOf = [&](uint64_t index) {
        const auto children = AsHasChildren(*objects->Get(index))->GetChildren();
        std::vector<std::string> kept;
        for (uint64_t i = 0; i < children->Size(); ++i)
            kept.push_back(children->Get(i));
        return kept;
    };
    // Entries 1, 2 and 4 of g were left out, so 0, 3 and 5 remain. The numbers in the warnings are
    // those of the original list; they don't move as entries are removed.
    EXPECT_EQ(childrenOf(0), (std::vector<std::string>{"a", "f", "b"}));
    EXPECT_EQ(childrenOf(1), (std::vector<std::string>{"c"}));
    // The only entry of c was bad. An empty list is a valid one, so the object stays without
    // children.
    EXPECT_EQ(childrenOf(2), (std::vector<std::string>{}));
    const auto structure = document->GetOverview()->GetSmartStructure();
    ASSERT_TRUE(structure->IsJust());
    const auto structureChildren = structure->FromJust()->GetChildren();
    // Entry 1 of the structure had no value attribute. The entries around it stay in their order,
    // and the structure isn't set to its default.
    ASSERT_EQ(structureChildren->Size(), 2u);
    EXPECT_EQ(structureChildren->Get(0), "f");
    EXPECT_EQ(structureChildren->Get(1), "g");
    // Both steps arrive: a list of references with faults in it costs no step.
    ASSERT_EQ(document->GetPath()->Size(), 2u);
    // What is left refers to objects that arrived only.
    const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
    // Code 0 also shows that nothing left in the document refers to x, the one object that was
    // lost.
    EXPECT_EQ(session->Sync().code, 0) << session->Sync().message;
}

}  // namespace document_load_table_test
} // namespace zdom2
