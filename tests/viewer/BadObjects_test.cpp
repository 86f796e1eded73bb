// One bad object costs only itself: the classic sample's document (every
// canvas kind, a path of a dozen steps, a style sheet, a background, a
// sound, a logo and fonts), written by the sample writer, damaged one fault
// per row: a field of the wrong kind in an object of each canvas kind, a
// number that is not finite in a position or a size, a bad style
// declaration, a bad path step, a bad path action, background layer, font
// family and font face, a field of the root or of the background sound of
// the wrong kind, text among the steps. Each row opens with one warning
// naming the item, its line, the field and the fault (or the field taking
// its default, or the text skipped); every other object reaches the scene,
// every step stays on the path (a step to the object left out keeps no
// target, and a child list naming it skips it, each with the warning of a
// reference to no object), the rest of the document (the background
// layers, the sounds, the logo, the fonts) stays and the path is walked to
// its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/OpenDocument.h"
#include "viewer/assets/DocumentFonts.h"
#include "viewer/navigation/PathCursor.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/Scene.h"
#include "zdom2/defaults/DefaultFontData.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {
namespace bad_objects_test {

namespace fs = std::filesystem;

const std::string& SampleText() {
    static const std::string text = [] {
        const fs::path out = fs::path(zavra::test::TestBinaryDir()) / "bad-objects-documents";
        const std::string command = "/usr/bin/python3 '" + std::string(zavra::test::SourceDir()) +
                                    "/tools/make-sample-packages.py' --no-media '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out / "classic" / "contents" / "zavra.xml", std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        return read.str();
    }();
    return text;
}

// --- where the faults go, found in the text as the sample writer wrote it

// The line of the byte at `at`, counted from 1.
int LineAt(const std::string& text, size_t at) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Where the n-th (from 0) start tag `<name>` after the first `<after>` (or
// in the whole text, for no `after`) begins, or the last one when there are
// fewer; npos when there is none.
size_t NthTag(const std::string& text, const std::string& after, const std::string& name, int n) {
    size_t at = after.empty() ? 0 : text.find("<" + after + ">");
    size_t found = std::string::npos;
    for (int i = 0; i <= n && at != std::string::npos; ++i) {
        at = text.find("<" + name + ">", at + 1);
        if (at != std::string::npos) found = at;
    }
    return found;
}

// How many of the tags begin between `from` and `to`.
int TagsBetween(const std::string& text, size_t from, size_t to, const std::vector<std::string>& tags) {
    int count = 0;
    for (const std::string& tag : tags) {
        for (size_t at = text.find(tag, from); at < to; at = text.find(tag, at + 1)) ++count;
    }
    return count;
}

// The value of the first `<field><x value="..."/>` after `at`.
std::string ValueAfter(const std::string& text, size_t at, const std::string& field) {
    const size_t property = text.find("<" + field + ">", at);
    const size_t value = text.find("value=\"", property);
    if (property == std::string::npos || value == std::string::npos) return "";
    return text.substr(value + 7, text.find('"', value + 7) - value - 7);
}

// The text with `content` put right after the start tag at `at`: read
// first, it is the fault the reader meets (a later property of the same
// name would be a second fault, never reached).
std::string InsertedFirst(const std::string& text, size_t at, const std::string& content) {
    const size_t past = text.find('>', at) + 1;
    return text.substr(0, past) + content + text.substr(past);
}

// How many child lists of the canvas objects name the id.
int ChildListsNaming(const std::string& text, const std::string& id) {
    int count = 0;
    for (size_t at = text.find("<children>", text.find("<zObjects>")); at != std::string::npos;
         at = text.find("<children>", at + 1)) {
        const size_t end = text.find("</children>", at);
        const size_t ref = text.find("<ref value=\"" + id + "\"/>", at);
        count += ref < end;
    }
    return count;
}

// --- what opens

struct Opened {
    zdom2::shared_ptr<zdom2::Session> session;
    std::unique_ptr<OpenDocument> document;
    Scene scene;
    PresentationPath path;
    // Every log line but the information ones.
    std::vector<std::string> said;
    // The ids of the document's objects, its steps' targets ("" for none)
    // and the scene's objects.
    std::vector<std::string> objects;
    std::vector<std::string> targets;
    std::set<std::string> inScene;
    uint64_t declarations = 0;
    // The positions a cursor walks from the first to the end of the path.
    int positions = 0;
    // What else the viewer takes from the document: its aspect, the scene's
    // background layers, the lengths of its sounds (the background's
    // first), whether it has a logo, and the font files of its faces.
    DocumentAspect aspect = DocumentAspect::None;
    size_t layers = 0;
    std::vector<int> soundLengths;
    bool logo = false;
    std::vector<std::string> fontFiles;
};

void Open(const std::string& text, Opened& opened) {
    zavra::test::LogCapture log;
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(text, data);
    ASSERT_EQ(error.code, 0) << error.message;
    opened.session = zdom2::CreateSession(*data, [](zdom2::Session&) {});
    opened.document = std::make_unique<OpenDocument>(opened.session);
    opened.scene.Load(*opened.document);
    const auto root = opened.document->GetRoot();
    opened.path.Build(root->GetPath().get(), opened.scene);
    for (const std::string& line : log.Lines()) {
        if (line.rfind("INFO|", 0) != 0) opened.said.push_back(line);
    }
    const auto objects = root->GetZObjects();
    for (uint64_t i = 0; i < objects->Size(); ++i) opened.objects.push_back(objects->Get(i)->GetId());
    for (int i = 0; i < opened.path.GetStepCount(); ++i) {
        const ZObject* target = opened.path.GetStep(i).GetTarget();
        opened.targets.push_back(target ? target->GetId() : "");
    }
    for (ZObject* object : opened.scene.GetEntities()) opened.inScene.insert(object->GetId());
    opened.declarations = root->GetDocumentStyle()->GetStyleDeclarations()->Size();
    PathCursor cursor(opened.path);
    opened.positions = 1;
    while (cursor.Next()) ++opened.positions;
    opened.aspect = opened.document->GetAspectRatio();
    opened.layers = opened.scene.GetBackgroundLayers().size();
    for (const auto& sound : GetSounds(*opened.document)) opened.soundLengths.push_back(sound->GetMediaLength());
    opened.logo = root->GetLogo()->IsJust();
    ForEachStyleFont(
        root->GetDocumentStyle(),
        [&opened](const std::string& file, const FontFaceId&, const std::string&) { opened.fontFiles.push_back(file); },
        [](const std::string&, const FontFaceId&) {});
}

// The font files of the faces between `from` and `to`.
std::vector<std::string> FontFilesBetween(const std::string& text, size_t from, size_t to) {
    std::vector<std::string> files;
    for (size_t at = text.find("<fontSrc>", from); at < to; at = text.find("<fontSrc>", at + 1))
        files.push_back(GetFontFileName(ValueAfter(text, at, "fontSrc")));
    return files;
}

void Erase(std::vector<std::string>& from, const std::vector<std::string>& these) {
    for (const std::string& one : these) {
        const auto found = std::find(from.begin(), from.end(), one);
        ASSERT_NE(found, from.end()) << one;
        from.erase(found);
    }
}

const std::string kWarn = "WARN|zavra_log:zdom2|XmlReader: ";
const std::vector<std::string> kActionTags = {"<fadeInObject>", "<fadeOutObject>", "<zoomToObject>", "<zoomToOverview>",
                                              "<xConstructor type=\"pathAction\""};
const std::string kMissingChild = "WARN|zavra_log:core|Missing entity \"";
const std::string kNoTarget = "WARN|zavra_log:core|Target of path step points to nonexistent object";

struct Fault {
    const char* what;
    // Where: an element of `kind` (the n-th) under `under`; with no
    // `under`, a field of the root or of a record under it, from the start.
    std::string under;
    std::string kind;
    int n;
    // What goes first into it; the field named and the reader's message.
    std::string content;
    std::string field;
    std::string message;
};

std::string Transform(const std::string& x, const std::string& y, const std::string& scale) {
    return "<localToWorld><transform2D x=\"" + x + "\" y=\"" + y + "\" scale=\"" + scale +
           "\" rotation=\"0\"/></localToWorld>";
}

const std::vector<Fault>& Faults() {
    static const std::vector<Fault> faults = {
        // A field of the wrong kind, in each canvas kind.
        {"group", "zObjects", "zGroup", 0, "<localToWorld><point value=\"0 0\"/></localToWorld>", "localToWorld",
         "Expected 'transform2D' element name, got 'point'"},
        // An entry of the wrong kind in a group's child list: it alone goes.
        {"group's child", "zGroup", "array", 0, "<string value=\"g1\"/>", "children",
         "Expected 'ref' element name, got 'string'"},
        {"bracket frame", "zObjects", "zBracketFrame", 0, "<width><string value=\"wide\"/></width>", "width",
         "Expected 'double' element name, got 'string'"},
        {"circle", "zObjects", "zCircle", 0, "<radius><bool value=\"true\"/></radius>", "radius",
         "Expected 'double' element name, got 'bool'"},
        {"circle frame", "zObjects", "zCircleFrame", 0, "<enabledZoomReveal><double value=\"1\"/></enabledZoomReveal>",
         "enabledZoomReveal", "Expected 'bool' element name, got 'double'"},
        {"invisible frame", "zObjects", "zInvisibleFrame", 0, "<height><int value=\"3\"/></height>", "height",
         "Expected 'double' element name, got 'int'"},
        {"zoom area", "zObjects", "zZoomArea", 0,
         "<localToWorld><rectangle x=\"0\" y=\"0\" w=\"1\" h=\"1\"/></localToWorld>", "localToWorld",
         "Expected 'transform2D' element name, got 'rectangle'"},
        {"shape", "zObjects", "zShape", 0, "<shapeType><string value=\"oval\"/></shapeType>", "shapeType",
         "Expected 'shapeType' element name, got 'string'"},
        {"rectangle frame", "zObjects", "zRectangleFrame", 0,
         "<styleClasses><array><string value=\"accent\"/></array></styleClasses>", "styleClasses",
         "Expected 'token' element name, got 'string'"},
        {"square", "zObjects", "zSquare", 0, "<height><color value=\"#FFFFFF\"/></height>", "height",
         "Expected 'double' element name, got 'color'"},
        {"triangle", "zObjects", "zTriangle", 0, "<enabledZoomReveal><string value=\"true\"/></enabledZoomReveal>",
         "enabledZoomReveal", "Expected 'bool' element name, got 'string'"},
        {"SWF graphic", "zObjects", "zSwfGraphics", 0, "<isFlipped><int value=\"1\"/></isFlipped>", "isFlipped",
         "Expected 'bool' element name, got 'int'"},
        {"PDF page", "zObjects", "zPdf", 0, "<pageNumber><double value=\"1.5\"/></pageNumber>", "pageNumber",
         "Expected 'int' element name, got 'double'"},
        {"image", "zObjects", "zImage", 0, "<mask><transform2D x=\"0\" y=\"0\" scale=\"1\" rotation=\"0\"/></mask>", "mask",
         "Expected 'rectangle' element name, got 'transform2D'"},
        {"placeholder", "zObjects", "zPlaceholder", 0, "<width><token value=\"w\"/></width>", "width",
         "Expected 'double' element name, got 'token'"},
        {"line", "zObjects", "zLine", 0, "<connectorHead><string value=\"a\"/></connectorHead>", "connectorHead",
         "Invalid element name 'string', expecting 'connectorEnd'"},
        {"arrow", "zObjects", "zArrow", 0, "<arcHeight><point value=\"1 2\"/></arcHeight>", "arcHeight",
         "Expected 'double' element name, got 'point'"},
        {"text", "zObjects", "zText", 0, "<text><string value=\"hello\"/></text>", "text",
         "Expected 'text' element name, got 'string'"},
        {"video", "zObjects", "zVideo", 0, "<videoType><bool value=\"true\"/></videoType>", "videoType",
         "Expected 'string' element name, got 'bool'"},
        {"marker", "zObjects", "zMarker", 0, "<points><array><double value=\"1\"/></array></points>", "points",
         "Expected 'point' element name, got 'double'"},
        {"pencil", "zObjects", "zPencil", 0, "<points><array><ref value=\"p\"/></array></points>", "points",
         "Expected 'point' element name, got 'ref'"},
        // A canvas object of no named kind, put first into the list.
        {"generic kind", "zObjects", "array", 0,
         "<xConstructor type=\"zObject\" name=\"zLine\"><xField name=\"id\"><xString value=\"extra\"/></xField>"
         "<xField name=\"localToWorld\"><xString value=\"0 0\"/></xField></xConstructor>",
         "localToWorld",
         "Constructor 'zLine' of zObject, field 'localToWorld' holds a string value where a transform2D value belongs"},
        // Numbers that are not finite, in positions and sizes.
        {"NaN in a position", "zObjects", "zRectangleFrame", 1, Transform("nan", "0", "1"), "localToWorld",
         "Couldn't get 'x' as double"},
        {"infinity in a position", "zObjects", "zSquare", 1, Transform("0", "inf", "1"), "localToWorld",
         "Couldn't get 'y' as double"},
        {"minus infinity in a scale", "zObjects", "zCircle", 1, Transform("0", "0", "-inf"), "localToWorld",
         "Couldn't get 'scale' as double"},
        {"NaN in a width", "zObjects", "zImage", 1, "<width><double value=\"NaN\"/></width>", "width",
         "Couldn't get 'value' as double"},
        {"infinity in a height", "zObjects", "zRectangleFrame", 2, "<height><double value=\"Infinity\"/></height>",
         "height", "Couldn't get 'value' as double"},
        {"a radius past the largest double", "zObjects", "zCircle", 0, "<radius><double value=\"1e999\"/></radius>",
         "radius", "Couldn't get 'value' as double"},
        // A style declaration and a path step.
        {"bad style", "styleDeclarations", "styleBlock", 1, "<alpha><double value=\"nan\"/></alpha>", "styleBlock.alpha",
         "Couldn't get 'value' as double"},
        // Its target written as a string ("$target": the step's own).
        {"bad step", "path", "flyToObject", 1, "<target><string value=\"$target\"/></target>", "target",
         "Expected 'ref' element name, got 'string'"},
        // An action of a step, a background layer, a font family and a font
        // face: each goes alone.
        {"bad action", "path", "fadeInObject", 0, "<target><string value=\"$target\"/></target>", "target",
         "Expected 'ref' element name, got 'string'"},
        {"bad background layer", "layers", "backgroundImage", 1, "<fadeScale><string value=\"fast\"/></fadeScale>",
         "fadeScale", "Expected 'double' element name, got 'string'"},
        {"bad font family", "fontFamilies", "fontFamily", 1, "<fontColor><color value=\"#000000\"/></fontColor>",
         "fontColor", "Unknown property for FontFamily: fontColor"},
        {"bad font face", "fontFamilies", "fontFace", 1, "<fontStyle><bool value=\"true\"/></fontStyle>", "fontStyle",
         "Expected 'fontStyle' element name, got 'bool'"},
        // A field of the root or of a record under it: it takes its default.
        {"aspect ratio", "", "aspectRatio", 0, "<int value=\"169\"/>", "aspectRatio",
         "Expected 'aspectRatio' element name, got 'int'"},
        {"background sound's length", "", "mediaLength", 0, "<double value=\"20.5\"/>", "backgroundSound.mediaLength",
         "Expected 'int' element name, got 'double'"},
        {"background sound", "", "backgroundSound", 0, "<logo/>", "backgroundSound",
         "Invalid element name 'logo', expecting 'sound'"},
        {"logo", "", "logo", 0, "<sound/>", "logo", "Invalid element name 'sound', expecting 'logo'"},
        // Text among the steps: skipped.
        {"stray text", "path", "array", 0, "stray", "", "Unexpected non-element node in array"},
    };
    return faults;
}

TEST(BadObjects, EachFaultCostsOnlyItsItemAndThePathIsWalkedToItsEnd) {
    const std::string& sample = SampleText();
    ASSERT_FALSE(sample.empty());
    Opened whole;
    Open(sample, whole);
    if (HasFatalFailure()) return;
    ASSERT_EQ(whole.said, std::vector<std::string>());
    ASSERT_GE(whole.objects.size(), 20u);
    ASSERT_GE(whole.targets.size(), 10u);
    // The sample has what the rows damage.
    ASSERT_EQ(whole.aspect, DocumentAspect::Ratio16x9);
    ASSERT_GE(whole.layers, 2u);
    ASSERT_GE(whole.soundLengths.size(), 2u);
    ASSERT_NE(whole.soundLengths.front(), zdom2::CreateDefaultSoundData()->GetMediaLength());
    ASSERT_TRUE(whole.logo);
    ASSERT_GE(whole.fontFiles.size(), 4u);

    for (const Fault& f : Faults()) {
        SCOPED_TRACE(f.what);
        const size_t at = NthTag(sample, f.under, f.kind, f.n);
        ASSERT_NE(at, std::string::npos) << "no <" << f.kind << "> number " << f.n << " in the sample";
        std::string content = f.content;
        if (const size_t hole = content.find("$target"); hole != std::string::npos)
            content.replace(hole, 7, ValueAfter(sample, at, "target"));
        const std::string damaged = InsertedFirst(sample, at, content);
        Opened opened;
        Open(damaged, opened);
        if (HasFatalFailure()) return;

        std::vector<std::string> objects = whole.objects;
        std::vector<std::string> targets = whole.targets;
        uint64_t declarations = whole.declarations;
        Opened rest;
        rest.aspect = whole.aspect;
        rest.layers = whole.layers;
        rest.soundLengths = whole.soundLengths;
        rest.logo = whole.logo;
        rest.fontFiles = whole.fontFiles;
        int positions = whole.positions;
        std::vector<std::string> said;
        const std::string line = std::to_string(LineAt(damaged, at));
        if (f.under.empty()) {
            said.push_back(kWarn + "field '" + f.field + "' on line " + line + " takes its default: " + f.message);
            if (f.kind == "aspectRatio") rest.aspect = DocumentAspect::None;
            if (f.kind == "mediaLength") rest.soundLengths.front() = zdom2::CreateDefaultSoundData()->GetMediaLength();
            if (f.kind == "backgroundSound") rest.soundLengths.erase(rest.soundLengths.begin());
            if (f.kind == "logo") rest.logo = false;
            EXPECT_EQ(opened.inScene, whole.inScene);
        } else if (f.kind == "array" && f.under == "path") {
            said.push_back(kWarn + "text on line " + line + " skipped: " + f.message);
            EXPECT_EQ(opened.inScene, whole.inScene);
        } else if (f.under == "layers") {
            const int layer = TagsBetween(sample, sample.find("<layers>"), at,
                                          {"<backgroundImage>", "<backgroundSwfGraphics>"});
            said.push_back(kWarn + "background layer " + std::to_string(layer) + " on line " + line +
                           " left out: field '" + f.field + "': " + f.message);
            --rest.layers;
            EXPECT_EQ(opened.inScene, whole.inScene);
        } else if (f.under == "fontFamilies") {
            const std::string field = f.kind == "fontFace" ? "fontSrc" : "name";
            said.push_back(kWarn + (f.kind == "fontFace" ? "font face '" : "font family '") +
                           ValueAfter(sample, at, field) + "' on line " + line + " left out: field '" + f.field +
                           "': " + f.message);
            const std::string end = f.kind == "fontFace" ? "</fontFace>" : "</fontFamily>";
            Erase(rest.fontFiles, FontFilesBetween(sample, at, sample.find(end, at)));
            EXPECT_EQ(opened.inScene, whole.inScene);
        } else if (f.kind == "fadeInObject") {
            // The action goes; its step stays.
            const int action = TagsBetween(sample, sample.rfind("<actions>", at), at, kActionTags);
            said.push_back(kWarn + "path action " + std::to_string(action) + " (to '" + ValueAfter(sample, at, "target") +
                           "') on line " + line + " left out: field '" + f.field + "': " + f.message);
            --positions;
            EXPECT_EQ(opened.inScene, whole.inScene);
        } else if (f.under == "zGroup") {
            // The entry alone goes: the group, its children and the steps
            // to it stay.
            said.push_back(kWarn + "entry 0 of field '" + f.field + "' of canvas object '" +
                           ValueAfter(sample, sample.rfind("<zGroup>", at), "id") + "' on line " + line +
                           " left out: " + f.message);
            EXPECT_EQ(opened.inScene, whole.inScene);
            EXPECT_EQ(opened.positions, whole.positions);
        } else if (f.kind == "array") {
            // A new object: it alone goes.
            said.push_back(kWarn + "canvas object 'extra' on line " + std::to_string(LineAt(damaged, at)) +
                           " left out: field '" + f.field + "': " + f.message);
            EXPECT_EQ(opened.inScene, whole.inScene);
            EXPECT_EQ(opened.positions, whole.positions);
        } else if (f.under == "zObjects") {
            // The object alone goes; steps to it stay, without a target.
            const std::string id = ValueAfter(sample, at, "id");
            said.push_back(kWarn + "canvas object '" + id + "' on line " + std::to_string(LineAt(damaged, at)) +
                           " left out: field '" + f.field + "': " + f.message);
            // A child list naming it skips it, as any id no object has.
            for (int i = ChildListsNaming(sample, id); i > 0; --i)
                said.push_back(kMissingChild + id + "\" from scene");
            objects.erase(std::find(objects.begin(), objects.end(), id));
            for (std::string& target : targets) {
                if (target == id) {
                    target = "";
                    said.push_back(kNoTarget);
                }
            }
            std::set<std::string> inScene = whole.inScene;
            inScene.erase(id);
            EXPECT_EQ(opened.inScene, inScene);
            EXPECT_EQ(opened.positions, whole.positions);
        } else if (f.under == "styleDeclarations") {
            const size_t declaration = sample.rfind("<styleDeclaration>", at);
            said.push_back(kWarn + "style declaration '" + ValueAfter(sample, declaration, "styleSelector") +
                           "' on line " + std::to_string(LineAt(damaged, declaration)) + " left out: field '" +
                           f.field + "': " + f.message);
            --declarations;
            EXPECT_EQ(opened.inScene, whole.inScene);
            EXPECT_EQ(opened.positions, whole.positions);
        } else {
            // The step goes, with its actions.
            const int step = TagsBetween(sample, sample.find("<path>"), at,
                                         {"<flyToObject>", "<flyToOverview>", "<xConstructor type=\"pathStep\""});
            said.push_back(kWarn + "path step " + std::to_string(step) + " (to '" + ValueAfter(sample, at, "target") +
                           "') on line " + std::to_string(LineAt(damaged, at)) + " left out: field '" + f.field +
                           "': " + f.message);
            targets.erase(targets.begin() + step);
            const int actions = static_cast<int>(whole.path.GetStep(step).GetActionCount());
            EXPECT_EQ(opened.inScene, whole.inScene);
            EXPECT_EQ(opened.positions, whole.positions - 1 - actions);
            positions = opened.positions;
        }
        EXPECT_EQ(opened.said, said);
        EXPECT_EQ(opened.objects, objects);
        EXPECT_EQ(opened.targets, targets);
        EXPECT_EQ(opened.declarations, declarations);
        EXPECT_EQ(opened.positions, positions);
        EXPECT_EQ(opened.aspect, rest.aspect);
        EXPECT_EQ(opened.layers, rest.layers);
        EXPECT_EQ(opened.soundLengths, rest.soundLengths);
        EXPECT_EQ(opened.logo, rest.logo);
        EXPECT_EQ(opened.fontFiles, rest.fontFiles);
    }
}

}  // namespace bad_objects_test
}  // namespace zavra::viewer
