// The document's fonts: faces and classes registered from its style, and the
// web fonts fetched from a server on 127.0.0.1 that serves Debian's font
// files, an error page with status 200 and a 404. FreeType, reading the
// files the registry resolves to, is the oracle of which font a face ends up
// drawn with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "AssetTestSupport.h"
#include "../scene/SceneDocument.h"
#include "foundation/DownloadManager.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/PlatformLifecycle.h"
#include "tests/foundation/MessageCapture.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "text/FreetypeFontManager.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/assets/DocumentFonts.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {
namespace document_fonts_test {

using namespace std::chrono_literals;
using test::Journal;
using test::JournalRequest;
using test::xml::Prop;
using test::xml::Str;

// Where Debian installs Arimo, Cousine and Tinos. The test server reads its answers from here, so
// without these fonts installed it answers 404 and the download tests fail. The closing slash is
// needed because file names are appended directly.
const std::string kCroscore = "/usr/share/fonts/truetype/croscore/";

struct FaceSpec {
    std::string source;
    std::string weight;  // "" leaves the property out
    std::string style;
};

// Builds one enum property, using the element name both for the property and for the tag inside
// it. "bold" becomes a fontWeight element with that value, while "semibold" becomes an xEnum of
// type fontWeight, which lets a test give the reader a value it has no constant for. An empty
// value gives no markup at all, so callers can append the result unconditionally.
std::string EnumValue(const std::string& element, const std::string& value) {
    if (value.empty()) return "";
    // Values the schema does not define travel as experimental values.
    const bool known = value == "bold" || value == "normal" || value == "italic";
    return Prop(element, known ? "<" + element + " value=\"" + value + "\"/>"
                               : "<xEnum type=\"" + element + "\" value=\"" + value + "\"/>");
}

// Writes the faces in the order given. That order matters to the tests, because when two faces end
// up with the same weight and style the later one wins.
std::string Family(const std::string& name, const std::vector<FaceSpec>& faces) {
    std::string items;
    for (const FaceSpec& face : faces) {
        items += "<fontFace>" + Prop("fontSrc", Str(face.source)) + EnumValue("fontStyle", face.style) +
                 EnumValue("fontWeight", face.weight) + "</fontFace>";
    }
    return "<fontFamily>" + Prop("fontFaces", "<array>" + items + "</array>") + Prop("name", Str(name)) +
           "</fontFamily>";
}

// The family is only a name here, so a class may refer to a family the document never declares, as
// "empty" does below.
std::string Class(const std::string& name, const std::string& family, const std::string& weight,
                  const std::string& style) {
    return "<fontClass>" + Prop("fontFamily", Str(family)) + EnumValue("fontStyle", style) +
           EnumValue("fontWeight", weight) + Prop("name", Str(name)) + "</fontClass>";
}

// Classes are written ahead of families although the parameters come the other way round.
// Registering faces first is therefore the work of SetFontsFromStyle and not a result of the order
// in the document.
std::string StyleDocument(const std::string& families, const std::string& classes) {
    return "<zavra>" +
           Prop("documentStyle", "<documentStyle>" + Prop("fontClasses", "<array>" + classes + "</array>") +
                                     Prop("fontFamilies", "<array>" + families + "</array>") + "</documentStyle>") +
           "</zavra>";
}

zdom2::shared_ptr<zdom2::IDocumentStyle> StyleOf(const test::SessionDocument& opened) {
    return opened.document->GetRoot()->GetDocumentStyle();
}

TEST(DocumentFontsTest, FacesAndClassesAreRegisteredFacesFirst) {
    // The sources also cover the file name rule: "Lato-Italic.otf" has its extension replaced and
    // "Lato-BoldItalic" has one added, so both resolve to ".ttf" files. "semibold" and "oblique"
    // are undefined values and count as normal, which puts Lato-Semi.ttf on the same face as
    // Lato-Regular.ttf.
    const std::string families =
        Family("Lato", {{"Lato-Regular.ttf", "normal", "normal"},
                        {"Lato-Bold.ttf", "bold", ""},
                        {"Lato-Italic.otf", "", "italic"},
                        {"Lato-BoldItalic", "bold", "italic"},
                        {"Lato-Semi.ttf", "semibold", "oblique"}}) +
        Family("Body", {{"Lato-Regular.ttf", "", ""}});
    const std::string classes = Class("title", "Lato", "bold", "") + Class("quote", "Lato", "", "italic") +
                                Class("odd", "Lato", "black", "slanted") + Class("empty", "NoFaces", "", "");
    const test::SessionDocument opened = test::OpenXml(StyleDocument(families, classes));
    // Has to exist before SetFontsFromStyle runs, because the order of registration is read from
    // the log lines further down.
    zavra::test::MessageCapture lines;
    FontRegistry registry;
    SetFontsFromStyle(StyleOf(opened), registry);

    using W = FontFaceId::Weight;
    using S = FontFaceId::Style;
    struct Face {
        FontFaceId face;
        const char* file;
    };
    const Face faces[] = {
        // The face of undefined values is the normal face, registered last.
        {FontFaceId("Lato", W::Normal, S::Normal), "Lato-Semi.ttf"},
        {FontFaceId("Lato", W::Bold, S::Normal), "Lato-Bold.ttf"},
        {FontFaceId("Lato", W::Normal, S::Italic), "Lato-Italic.ttf"},
        {FontFaceId("Lato", W::Bold, S::Italic), "Lato-BoldItalic.ttf"},
        {FontFaceId("Body", W::Normal, S::Normal), "Lato-Regular.ttf"},
    };
    for (const Face& f : faces) {
        EXPECT_TRUE(registry.HasFontSource(f.face)) << f.face.ToString();
        EXPECT_EQ(registry.ResolveFontFile(f.face), f.file) << f.face.ToString();
    }
    // Five Lato entries give four faces, since the regular and the semibold entry share one.
    // Lato-Regular.ttf is still among the sources below because Body uses it, and the set names
    // each file once.
    EXPECT_EQ(registry.GetFacesForFamily("Lato").size(), 4u);
    EXPECT_EQ(registry.GetFontSources(), (std::set<std::string>{"Lato-Bold.ttf", "Lato-BoldItalic.ttf",
                                                                "Lato-Italic.ttf", "Lato-Regular.ttf",
                                                                "Lato-Semi.ttf"}));
    EXPECT_EQ(registry.GetFontClass("title"), FontFaceId("Lato", W::Bold, S::Normal));
    EXPECT_EQ(registry.GetFontClass("quote"), FontFaceId("Lato", W::Normal, S::Italic));
    // "black" and "slanted" fall back to normal just as undefined values do for faces. The class
    // after it names a family without faces and is registered all the same, with flags 0 for its
    // missing weight and style.
    EXPECT_EQ(registry.GetFontClass("odd"), FontFaceId("Lato", W::Normal, S::Normal));
    EXPECT_EQ(registry.GetFontClass("empty"), FontFaceId("NoFaces", 0));

    // Six faces, then four classes, in document order.
    std::vector<std::string> calls;
    // Messages that start with neither prefix are skipped. The class name is the text between the
    // first two quotes of its line, so a change to the wording of these log messages breaks this
    // check even if the order is still right.
    for (const zavra::test::CapturedMessage& m : lines.messages()) {
        if (m.text.rfind("FontRegistry::SetFontSource", 0) == 0) calls.push_back("face");
        if (m.text.rfind("FontRegistry::SetFontClass", 0) == 0) {
            const size_t open = m.text.find('\'') + 1;
            calls.push_back("class " + m.text.substr(open, m.text.find('\'', open) - open));
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"face", "face", "face", "face", "face", "face", "class title",
                                               "class quote", "class odd", "class empty"}));
}

// Each of the three faces has its own weight and style, so none can be hidden by another taking
// its place. A refused source registers nothing, which leaves the list of sources empty.
TEST(DocumentFontsTest, SourcesThatCouldLeaveTheFontsFolderAreRefused) {
    const test::SessionDocument opened = test::OpenXml(
        StyleDocument(Family("Bad", {{"../evil.ttf", "", ""}, {"sub\\dir.ttf", "bold", ""}, {"/abs.ttf", "", "italic"}}),
                      ""));
    zavra::test::MessageCapture lines;
    FontRegistry registry;
    SetFontsFromStyle(StyleOf(opened), registry);
    EXPECT_TRUE(registry.GetFontSources().empty());
    EXPECT_TRUE(lines.ContainsText("refused file name '../evil.ttf'"));
    // The document says "sub\dir.ttf"; the message shows a forward slash because the name is
    // normalised before it is checked. A backslash therefore cannot get a folder past the check.
    EXPECT_TRUE(lines.ContainsText("refused file name 'sub/dir.ttf'"));
    EXPECT_TRUE(lines.ContainsText("refused file name '/abs.ttf'"));
    // Without a style neither callback is called, for faces or for classes.
    int visited = 0;
    ForEachStyleFont(nullptr, [&](const std::string&, const FontFaceId&, const std::string&) { ++visited; },
                     [&](const std::string&, const FontFaceId&) { ++visited; });
    EXPECT_EQ(visited, 0);
}

// Runs the real download path against a local server. The manager asks the download manager for
// files, the host carries out the HTTP requests, and results are taken in only while a test runs
// frames. SetUp leaves the document opened but nothing requested, so a test can prepare the fonts
// folder or its requests first.
class WebFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/fonts/ttf/(.+)", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1].str();
            {
                // The server calls this handler on its own threads while the test reads the counts
                // on another. The lock covers just the count, not the file reading below.
                std::lock_guard lock(countMutex);
                ++gets[name];
            }
            // Status 200 with a page in place of a font: the request itself succeeds, so only a
            // look at the content can tell that it is not a font.
            if (name == "Broken.ttf") {
                response.set_content("<html><body>Font service maintenance</body></html>", "text/html");
            } else if (std::filesystem::exists(kCroscore + name)) {
                response.set_content(zavra::test::ReadBytes(kCroscore + name), "font/ttf");
            } else {
                // The error answer carries a body too, so the later check of the folder also shows
                // that the body of a failed download is not kept as a font file.
                response.status = 404;
                response.set_content("<h1>Not found</h1>", "text/html");
            }
        });
        server.Start();
        host = std::make_shared<platform::LinuxHost>();
        // The factory holds its own reference to the host and returns the same object each time,
        // so requests land on the very host that RunFramesUntilDownloadsEnd drives.
        HostInterface::Register([h = host] { return std::shared_ptr<detail::Service>(h); });
        services.fontBase = server.Url("/fonts/ttf/");
        manager.Init(&downloads, fonts);
        Open(manager);
    }
    void TearDown() override {
        // Puts the process-wide host back, so that tests running afterwards do not get this
        // fixture's host.
        HostInterface::Register([] { return std::shared_ptr<detail::Service>(platform::GetHost()); });
    }

    // The viewer's opening steps for fonts: folders, font directory, the
    // document's registrations.
    void Open(AssetManager& target) {
        // The order matters: the fonts folder is derived from the folders set just before, and the
        // registry is emptied before the document's faces are registered again. Opening once more
        // on the same manager also lets go of the requests still waiting from the previous
        // opening.
        target.Reset();
        target.SetAssetFolder(Path(PathRoot::None, folder / "package"));
        target.SetDownloadFolder(Path(PathRoot::None, folder / "package"));
        target.SetServiceAddresses(services);
        fonts.Reset();
        fonts.SetFontDirectory(target.GetFolders().GetFontsFolder().GetString());
        SetFontsFromStyle(StyleOf(opened), fonts);
    }

    // Each round first lets the host finish its HTTP requests and then lets the download manager
    // handle what arrived. The pending count is read last, so a download finished in this round
    // already counts as done. The result is false if the downloads do not end in time, which is
    // why callers assert it.
    bool RunFramesUntilDownloadsEnd() {
        return zavra::test::WaitFor([&] {
            host->ProcessCompletedRequests();
            downloads.ProcessCompleted();
            return downloads.GetPendingCount() == 0;
        });
    }
    int Gets(const std::string& name) {
        std::lock_guard lock(countMutex);
        // A name that was never requested is added with a count of 0, so asking for it is
        // harmless.
        return gets[name];
    }
    // The family FreeType reads from the file the face resolves to.
    std::string DrawnFamily(const std::string& family, int flags = 0) {
        FT_Face face = fonts.GetFace(FontFaceId(family, flags));
        return face != nullptr && face->family_name != nullptr ? face->family_name : "";
    }
    std::string FontsFolder() const { return folder / "package/fonts"; }

    // One family for each outcome. Mono's two faces and Code all need Cousine-Regular.ttf, because
    // the ".otf" source is turned into ".ttf". Serif's file can be put in place beforehand,
    // Broken.ttf arrives as a web page, Missing.ttf gives a 404, and Plain names the built-in
    // face, which needs no download.
    const test::SessionDocument opened = test::OpenXml(StyleDocument(
        Family("Mono", {{"Cousine-Regular.ttf", "", ""}, {"Cousine-Regular.otf", "bold", ""}}) +
            Family("Code", {{"Cousine-Regular.ttf", "", ""}}) + Family("Serif", {{"Tinos-Bold.ttf", "bold", ""}}) +
            Family("Bad", {{"Broken.ttf", "", ""}}) + Family("Gone", {{"Missing.ttf", "", ""}}) +
            Family("Plain", {{"Arimo-Regular.ttf", "", ""}}),
        ""));
    zavra::test::MessageCapture capture;
    zavra::test::HttpTestServer server;
    zavra::test::TestFolder folder;
    std::mutex countMutex;
    std::map<std::string, int> gets;
    AssetServiceAddresses services;
    std::shared_ptr<platform::LinuxHost> host;
    FreetypeFontManager fonts;
    DownloadManager downloads;
    // Declared after the font and download managers it is given in Init, so it is destroyed before
    // them.
    AssetManager manager;
};

TEST_F(WebFontsTest, MissingFontsAreFetchedOnceAndTheirViewsTold) {
    // Placed before DownloadFonts is called, so Serif counts as present and must cause no request.
    zavra::test::WriteBytes(FontsFolder() + "/Tinos-Bold.ttf", zavra::test::ReadBytes(kCroscore + "Tinos-Bold.ttf"));
    Journal answers;
    JournalRequest mono(answers, "mono"), code(answers, "code"), both(answers, "both"), bad(answers, "bad");
    auto gone = std::make_unique<JournalRequest>(answers, "gone");
    // Before the file is there, the face is drawn with the built-in face.
    EXPECT_EQ(DrawnFamily("Mono"), "Arimo");
    // The map says whom to tell about each family, not what to fetch: the missing files come from
    // the registered faces. A request may wait for several families, as "both" and "mono" do.
    manager.DownloadFonts({{"Mono", {&mono, &both, gone.get()}},
                           {"Code", {&code}},
                           {"Serif", {&both, gone.get()}},
                           {"Bad", {&bad}},
                           {"Gone", {&mono}}});
    EXPECT_TRUE(gone->IsWaiting());
    // Destroying a request that is still waiting must take it out of the list of every family it
    // was given for. Otherwise the manager would be left with a pointer to a dead object when the
    // font arrives.
    gone.reset();
    EXPECT_EQ(manager.GetFontRequests("Serif"), std::vector<AssetRequest*>{&both});
    ASSERT_TRUE(RunFramesUntilDownloadsEnd());

    // One GET for the file three faces of two families share; none for the
    // file already there or for the built-in face.
    EXPECT_EQ(Gets("Cousine-Regular.ttf"), 1);
    EXPECT_EQ(Gets("Tinos-Bold.ttf"), 0);
    EXPECT_EQ(Gets("Arimo-Regular.ttf"), 0);
    EXPECT_EQ(Gets("Broken.ttf"), 1);
    EXPECT_EQ(Gets("Missing.ttf"), 1);
    // Sorted because the order in which the families are told is not part of the check.
    std::sort(answers.lines.begin(), answers.lines.end());
    const std::string stored = FontsFolder() + "/Cousine-Regular.ttf";
    // One line for each surviving request that waits for Cousine. "both" gets no second line for
    // Serif, whose file was never downloaded, and neither the refused Broken.ttf nor the failed
    // Missing.ttf produces a "failed" line: "bad" hears nothing, and "mono" hears only about its
    // own family.
    EXPECT_EQ(answers.lines, (std::vector<std::string>{"both ok " + stored, "code ok " + stored, "mono ok " + stored}));
    for (const AssetInfo& info : answers.infos) {
        EXPECT_EQ(info.type, AssetType::Font);
        // The id is the file name and not the family, since one file can serve several families.
        EXPECT_EQ(info.id, "Cousine-Regular.ttf");
        EXPECT_EQ(info.url, services.fontBase + "Cousine-Regular.ttf");
    }
    // The arrived file replaced the stand-in; the broken one was refused,
    // removed, and its face falls back to the built-in face.
    EXPECT_EQ(DrawnFamily("Mono"), "Cousine");
    // The bold face was declared with an ".otf" source, yet it is drawn from the same downloaded
    // ".ttf" file.
    EXPECT_EQ(DrawnFamily("Mono", FontFaceId::kBoldFlag), "Cousine");
    EXPECT_EQ(DrawnFamily("Serif", FontFaceId::kBoldFlag), "Tinos");
    EXPECT_EQ(DrawnFamily("Bad"), "Arimo");
    // The two failures are logged differently: a body that is not a font is reported after a
    // successful transfer, a 404 as a failed download.
    EXPECT_TRUE(capture.Contains("AssetManager: font download id: Broken.ttf url: " + services.fontBase +
                                     "Broken.ttf is not a font",
                                 kLogError));
    EXPECT_TRUE(capture.Contains("AssetManager: font download id: Missing.ttf url: " + services.fontBase +
                                     "Missing.ttf to path: " + FontsFolder() + "/Missing.ttf FAILED",
                                 kLogError));
    EXPECT_TRUE(capture.Contains("AssetManager: font Cousine-Regular.ttf downloaded to " + stored + " successfully",
                                 kLogInfo));
    EXPECT_EQ(zavra::test::FilesBelow(FontsFolder()),
              (std::vector<std::string>{"Cousine-Regular.ttf", "Tinos-Bold.ttf"}));

    // A later opening fetches only what is still missing.
    Open(manager);
    // With an empty map the missing files are still requested. Cousine is on disk by now and stays
    // at one GET, while the broken and the missing file left nothing behind and are tried a second
    // time.
    manager.DownloadFonts({});
    ASSERT_TRUE(RunFramesUntilDownloadsEnd());
    EXPECT_EQ(Gets("Cousine-Regular.ttf"), 1);
    EXPECT_EQ(Gets("Broken.ttf"), 2);
    EXPECT_EQ(Gets("Missing.ttf"), 2);
}

TEST_F(WebFontsTest, WithoutDownloadsOnlyTheFolderIsMade) {
    AssetManager offline;
    // A null download manager means fonts cannot be fetched. The fonts folder is still created,
    // but the request is not taken in, so it neither waits nor gets an answer.
    offline.Init(nullptr, fonts);
    Open(offline);
    Journal answers;
    JournalRequest mono(answers, "mono");
    offline.DownloadFonts({{"Mono", {&mono}}});
    EXPECT_TRUE(std::filesystem::is_directory(FontsFolder()));
    EXPECT_FALSE(mono.IsWaiting());
    EXPECT_TRUE(offline.GetFontRequests("Mono").empty());
    // The fixture's own download manager counts nothing either, which also shows that the opening
    // in SetUp requests no fonts by itself.
    EXPECT_EQ(downloads.GetRequestedCount(), 0);
    EXPECT_TRUE(answers.lines.empty());
}

// Fonts arriving after the next opening tell that opening's views; after
// the manager is gone they tell nobody.
TEST_F(WebFontsTest, FontsArrivingLaterReachOnlyCurrentViews) {
    Journal answers;
    JournalRequest first(answers, "first"), second(answers, "second");
    manager.DownloadFonts({{"Mono", {&first}}});
    // Opens again while the first download is still pending, because no frames have run. The old
    // request is released at once, but the download itself goes on.
    Open(manager);
    EXPECT_FALSE(first.IsWaiting());
    manager.DownloadFonts({{"Code", {&second}}});
    ASSERT_TRUE(RunFramesUntilDownloadsEnd());
    // Code needs the same file as Mono, so the second opening is served by the download already
    // under way instead of starting another one.
    EXPECT_EQ(Gets("Cousine-Regular.ttf"), 1);
    EXPECT_EQ(answers.lines, std::vector<std::string>{"second ok " + FontsFolder() + "/Cousine-Regular.ttf"});

    // Cousine was stored by the step above; unless it is removed, the next manager would find it
    // and have nothing to download.
    std::filesystem::remove_all(FontsFolder());
    auto doomed = std::make_unique<AssetManager>();
    doomed->Init(&downloads, fonts);
    Open(*doomed);
    JournalRequest orphan(answers, "orphan");
    doomed->DownloadFonts({{"Mono", {&orphan}}});
    // The manager goes away with its download still pending in the fixture's download manager. It
    // must release the waiting request, and the completion that arrives in the frames below must
    // not reach back into the destroyed manager.
    doomed.reset();
    EXPECT_FALSE(orphan.IsWaiting());
    ASSERT_TRUE(RunFramesUntilDownloadsEnd());
    // Still just the one line from "second": the orphaned request got no answer.
    EXPECT_EQ(answers.lines.size(), 1u);
}

}  // namespace document_fonts_test
}  // namespace zavra::viewer
