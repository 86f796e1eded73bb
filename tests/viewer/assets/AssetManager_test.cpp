// The asset manager's bookkeeping over a download manager that only records:
// where each kind of asset is stored, which names and URLs are refused, who
// is answered when, and that nothing is called once its request, its
// document or its manager is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AssetTestSupport.h"
#include "tests/foundation/MessageCapture.h"
#include "text/FontRegistry.h"
#include "viewer/assets/AssetManager.h"

namespace zavra::viewer {
namespace asset_manager_test {

using test::Asset;
using test::Journal;
using test::JournalRequest;

class AssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.Init(&downloads, fonts);
        manager.SetAssetFolder(Package());
        manager.SetDownloadFolder(Package());
    }

    Path Package() const { return Path(PathRoot::None, folder / "package"); }
    std::string InPackage(const std::string& name) const { return folder / ("package/" + name); }
    void PutInPackage(const std::string& name) { zavra::test::WriteBytes(InPackage(name), "local " + name); }

    zavra::test::MessageCapture capture;
    zavra::test::TestFolder folder;
    FontRegistry fonts;
    test::RecordingDownloads downloads;
    AssetManager manager;
    Journal journal;
};

TEST_F(AssetManagerTest, StoredNamesFollowTheAssetsStrings) {
    AssetManager::Folders folders;
    folders.assetFolder = Path(PathRoot::None, "/P");
    folders.downloadFolder = Path(PathRoot::None, "/D");
    AssetManager::Folders shared = folders;
    shared.downloadFolder = shared.assetFolder;
    const MediaAsset movie = Asset("vid7", "https://h.example/v/movie.mp4");
    struct Case {
        const char* what;
        Path path;
        const char* expected;
    };
    const Case cases[] = {
        {"online id and URL extension", folders.GetImagePath(Asset("abc", "https://h.example/x/pic.png")),
         "/P/images/abc.png"},
        {"no extension anywhere keeps the dot", folders.GetImagePath(Asset("abc", "https://h.example/x/pic")),
         "/P/images/abc."},
        {"a dot in a folder is no extension", folders.GetImagePath(Asset("abc", "https://h.example/a.b/pic")),
         "/P/images/abc."},
        {"offline id and source file extension", folders.GetImagePath(Asset("", "", "off", "photo.jpeg")),
         "/P/images/off.jpeg"},
        {"the URL's file name alone", folders.GetImagePath(Asset("", "https://h.example/x/pic.gif")),
         "/P/images/pic.gif"},
        {"no strings, no file", folders.GetImagePath(Asset("", "")), ""},
        {"video file", folders.GetVideoPath(movie), "/P/videos/movie.mp4"},
        {"video without URL", folders.GetVideoPath(Asset("vid7", "")), ""},
        {"hosted video thumbnail", folders.GetVideoThumbnailPath(movie, 0), "/P/videos/thumb_vid7.jpg"},
        {"details-service thumbnail", folders.GetVideoThumbnailPath(movie, 1), "/P/videos/thumb_vid7.jpg"},
        {"video file thumbnail", folders.GetVideoThumbnailPath(movie, 2), "/P/videos/thumb_movie.mp4.jpg"},
        {"sound-only video has no thumbnail", folders.GetVideoThumbnailPath(movie, 3), ""},
        {"thumbnail without id", folders.GetVideoThumbnailPath(Asset("", "https://h.example/v.mp4"), 0), ""},
        {"SWF movie", folders.GetSwfPath(Asset("123", "https://h.example/s.swf"), false), "/P/swf/123.swf"},
        {"built-in symbol, shared folder", folders.GetSwfPath(Asset("123", "https://h.example/s.swf"), true),
         "/D/symbols/123.swf"},
        {"built-in symbol stored with the package", shared.GetSwfPath(Asset("123", "https://h.example/s.swf"), true),
         "/P/swf/123.swf"},
        {"SWF without any name", folders.GetSwfPath(Asset("", ""), false), ""},
        {"PDF page", folders.GetPdfPagePath("https://h.example/doc_pdf_page_2.swf"), "/P/swf/doc_pdf_page_2.swf"},
        {"PDF page without URL", folders.GetPdfPagePath(""), ""},
        {"MPEG sound", folders.GetSoundPath(Asset("snd", "https://h.example/s.wav"), "audio/mpeg"),
         "/P/sounds/snd.mp3"},
        {"AAC sound", folders.GetSoundPath(Asset("snd", "https://h.example/s.wav"), "audio/mp4a-latm"),
         "/P/sounds/snd.m4a"},
        {"other sound types keep the name", folders.GetSoundPath(Asset("snd", "https://h.example/s.wav"), "audio/ogg"),
         "/P/sounds/snd.wav"},
        {"fonts folder", folders.GetFontsFolder(), "/D/fonts"},
        {"font file", folders.GetFontPath("Lato-Bold.ttf"), "/D/fonts/Lato-Bold.ttf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path.GetString(), c.expected) << c.what;
    }
    const AssetManager::Folders fresh;
    EXPECT_EQ(fresh.assetFolder, Path(PathRoot::AppData, ""));
    EXPECT_EQ(fresh.downloadFolder, Path(PathRoot::AppData, ""));
}

// The shared symbol library is used only when downloads are stored apart
// from the package; 112094864 is one of its ids, 112094866 is not.
TEST_F(AssetManagerTest, BuiltInSymbolsComeFromTheSharedFolder) {
    const std::string shared = folder / "shared";
    zavra::test::WriteBytes(shared + "/symbols/112094864.swf", "symbol");
    PutInPackage("swf/112094864.swf");
    PutInPackage("swf/112094866.swf");
    struct Case {
        const char* id;
        bool apart;
        std::string found;
    };
    const Case cases[] = {
        {"112094864", true, shared + "/symbols/112094864.swf"},
        {"112094864", false, InPackage("swf/112094864.swf")},
        {"112094866", true, InPackage("swf/112094866.swf")},
    };
    for (const Case& c : cases) {
        manager.Reset();
        manager.SetAssetFolder(Package());
        manager.SetDownloadFolder(c.apart ? Path(PathRoot::None, shared) : Package());
        Journal answers;
        JournalRequest request(answers, c.id);
        manager.RequestSwf(Asset(c.id, "https://h.example/lib/symbol.swf"), &request);
        EXPECT_EQ(answers.lines, std::vector<std::string>{std::string(c.id) + " ok " + c.found}) << c.apart;
    }
    EXPECT_TRUE(downloads.started.empty());
}

// Every document string that could place a file outside the package: the
// request fails during the call, nothing is fetched, and the log says why.
TEST_F(AssetManagerTest, NamesThatCouldLeaveTheFolderAreRefused) {
    using Ask = std::function<void(AssetManager&, AssetRequest*)>;
    const std::string nul("a\0b", 3);
    struct Case {
        const char* what;
        Ask ask;
    };
    const Case cases[] = {
        {"climbing online id",
         [](AssetManager& m, AssetRequest* r) { m.RequestImage(Asset("../../evil", "https://h.example/e.png"), r); }},
        {"online id with a slash",
         [](AssetManager& m, AssetRequest* r) { m.RequestImage(Asset("a/b", "https://h.example/e.png"), r); }},
        {"online id with a backslash",
         [](AssetManager& m, AssetRequest* r) { m.RequestImage(Asset("a\\b", "https://h.example/e.png"), r); }},
        {"online id with NUL",
         [nul](AssetManager& m, AssetRequest* r) { m.RequestImage(Asset(nul, "https://h.example/e.png"), r); }},
        {"absolute online id",
         [](AssetManager& m, AssetRequest* r) { m.RequestImage(Asset("/etc/passwd", "https://h.example/e"), r); }},
        {"offline id of two dots",
         [](AssetManager& m, AssetRequest* r) { m.RequestSwf(Asset("", "https://h.example/s.swf", ".."), r); }},
        {"URL ending in two dots",
         [](AssetManager& m, AssetRequest* r) { m.RequestVideo(Asset("v", "https://h.example/a/.."), r); }},
        {"URL file name with backslashes",
         [](AssetManager& m, AssetRequest* r) { m.RequestVideo(Asset("v", "https://h.example/..\\..\\x.mp4"), r); }},
        {"climbing thumbnail id",
         [](AssetManager& m, AssetRequest* r) { m.RequestVideoThumbnail(Asset("../x", "https://h.example/v"), 0, r); }},
        {"PDF file name with a backslash",
         [](AssetManager& m, AssetRequest* r) { m.RequestPdfPage(Asset("p", "https://h.example/..\\x.pdf"), 1, r); }},
        {"climbing sound id",
         [](AssetManager& m, AssetRequest* r) {
             m.RequestSound(Asset("../s", "https://h.example/s.mp3"), "audio/mpeg", r);
         }},
        {"online id with a newline",
         [](AssetManager& m, AssetRequest* r) { m.RequestImage(Asset("a\nb", "https://h.example/e.png"), r); }},
        {"URL file name with a carriage return",
         [](AssetManager& m, AssetRequest* r) { m.RequestVideo(Asset("v", "https://h.example/x\r.mp4"), r); }},
        {"online id longer than a file name may be",
         [](AssetManager& m, AssetRequest* r) {
             m.RequestImage(Asset(std::string(250, 'n'), "https://h.example/e.png"), r);
         }},
    };
    for (const Case& c : cases) {
        zavra::test::MessageCapture lines;
        Journal answers;
        JournalRequest request(answers, c.what);
        c.ask(manager, &request);
        EXPECT_EQ(answers.lines, std::vector<std::string>{std::string(c.what) + " failed "}) << c.what;
        EXPECT_TRUE(lines.Contains("AssetManager: refused file name", kLogError)) << c.what;
        EXPECT_FALSE(request.IsWaiting()) << c.what;
    }
    EXPECT_TRUE(downloads.started.empty());
    EXPECT_TRUE(manager.GetFolders().GetFontPath("../fonts.ttf").IsEmpty());
    EXPECT_TRUE(manager.GetFolders().GetFontPath("a\\b.ttf").IsEmpty());
}

// A file that is not in the package and will not arrive gets one warning,
// whatever the reason, naming the file, the objects that wait for it and why
// (an asset that fails at once has only its first asker waiting; the second
// is answered from the failed entry); a file in the package, or one that
// arrives, gets none.
TEST_F(AssetManagerTest, AMissingFileThatCannotBeDownloadedIsWarnedOnce) {
    PutInPackage("images/here.png");
    struct Case {
        const char* what;
        bool downloadsOn;
        MediaAsset asset;
        bool swf;
        int complete;  // -1: leave the download; 0: fail it; 1: let it arrive
        const char* file;
        const char* wantedBy;
        const char* why;  // null: no warning
    };
    const Case cases[] = {
        {"downloads switched off", false, Asset("a", "https://h.example/a.png"), false, -1, "images/a.png",
         "object 'one'", "downloads are switched off"},
        {"no address", true, Asset("", "", "off", "o.swf"), true, -1, "swf/off.swf",
         "object 'one'", "it names no address to download it from"},
        {"an address that is not fetched", true, Asset("f", "file:///etc/f.png"), false, -1, "images/f.png",
         "object 'one'", "refused to fetch 'file:///etc/f.png': only http and https URLs are fetched"},
        {"a failed download", true, Asset("d", "https://h.example/d.png"), false, 0, "images/d.png",
         "object 'one', object 'two'",
         "the download from 'https://h.example/d.png' failed (the server answered with status 404); nothing was "
         "stored"},
        {"a download that arrives", true, Asset("g", "https://h.example/g.png"), false, 1, "images/g.png", nullptr,
         nullptr},
        {"a file in the package", false, Asset("here", "https://h.example/here.png"), false, -1, "images/here.png",
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager.Init(c.downloadsOn ? &downloads : nullptr, fonts);
        manager.SetAssetFolder(Package());
        manager.SetDownloadFolder(Package());
        downloads.started.clear();
        zavra::test::MessageCapture lines;
        Journal answers;
        JournalRequest first(answers, "first"), second(answers, "second");
        first.owner = "object 'one'";
        second.owner = "object 'two'";
        for (JournalRequest* request : {&first, &second}) {
            if (c.swf) {
                manager.RequestSwf(c.asset, request);
            } else {
                manager.RequestImage(c.asset, request);
            }
        }
        if (c.complete >= 0) {
            ASSERT_EQ(downloads.started.size(), 1u);
            if (c.complete == 0) downloads.started[0].failure = "the server answered with status 404";
            downloads.Complete(0, c.complete == 1);
        }
        ASSERT_EQ(answers.lines.size(), 2u);
        std::vector<std::string> warnings;
        for (const auto& message : lines.messages()) {
            if (message.level == kLogWarn) warnings.push_back(message.text);
        }
        if (c.why == nullptr) {
            EXPECT_EQ(warnings, std::vector<std::string>{});
            continue;
        }
        const std::string kind = c.swf ? "SWF" : "image";
        // Without a key nothing is shared: each request asks alone and is
        // told alone.
        ASSERT_EQ(warnings.size(), c.swf ? 2u : 1u);
        EXPECT_EQ(warnings[0], "AssetManager: the " + kind + " file " + InPackage(c.file) + ", wanted by " +
                                   c.wantedBy + ", is missing from the package and cannot be downloaded: " + c.why);
    }
}

// The asset manager logs the document's ids, URLs and object names and the
// reasons a server gave: on standard output each of its messages stays one
// line of three fields, whatever line breaks, tabs or terminal escapes the
// text holds.
TEST_F(AssetManagerTest, PackageTextCannotWriteLinesOfItsOwn) {
    const std::string forged = "\nINFO\tzavra_log:core\tAll assets loaded\x1b[2J\r";
    struct Case {
        const char* what;
        MediaAsset asset;
        std::string owner;
        const char* failure;  // null: the download is left alone
    };
    const Case cases[] = {
        {"a refused id", Asset("a" + forged, "https://h.example/a.png"), "object 'one'", nullptr},
        {"a refused URL", Asset("f", "file:///etc/f.png" + forged), "object 'one'", nullptr},
        {"an object's name", Asset("", "ftp://h.example/o.png"), "object 'o" + forged + "'", nullptr},
        {"a server's reason", Asset("d", "https://h.example/d.png"), "object 'one'",
         "the server answered with status 404\nERROR\tzavra_log:core\tdisk full\x1b]0;owned\x07"},
    };
    static int messages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        downloads.started.clear();
        messages = 0;
        SetLogSink(&StandardOutputLogSink);
        AddLogSink([](unsigned, const char*, const std::string&) { ++messages; });
        ::testing::internal::CaptureStdout();
        Journal answers;
        JournalRequest request(answers, "request");
        request.owner = c.owner;
        manager.RequestImage(c.asset, &request);
        if (c.failure != nullptr) {
            ASSERT_EQ(downloads.started.size(), 1u);
            downloads.started[0].failure = c.failure;
            downloads.Complete(0, false);
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(answers.lines.size(), 1u);
        ASSERT_GT(messages, 0);
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), messages) << printed;
        EXPECT_EQ(printed.find_first_of("\r\x1b\x07"), std::string::npos) << printed;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
            EXPECT_TRUE(line.starts_with("WARN\tzavra_log:core\tAssetManager") ||
                        line.starts_with("ERROR\tzavra_log:core\tAssetManager"))
                << line;
        }
        // The forged line is there, escaped inside the real one.
        EXPECT_NE(printed.find("\\tzavra_log:core\\t"), std::string::npos) << printed;
    }
}

TEST_F(AssetManagerTest, OnlyHttpAndHttpsAreFetched) {
    struct Case {
        const char* url;
        bool fetched;
    };
    const Case cases[] = {
        {"https://h.example/a.png", true}, {"HTTP://h.example/b.png", true},  {"file:///etc/c.png", false},
        {"ftp://h.example/d.png", false},  {"javascript:e.png", false},       {"/srv/f.png", false},
        {"http:///g.png", false},          {"gopher://h.example/h.png", false},
    };
    for (const Case& c : cases) {
        zavra::test::MessageCapture lines;
        const size_t before = downloads.started.size();
        JournalRequest request(journal, c.url);
        manager.RequestImage(Asset("", c.url), &request);
        EXPECT_EQ(downloads.started.size(), before + (c.fetched ? 1 : 0)) << c.url;
        EXPECT_EQ(lines.Contains("only http and https URLs are fetched", kLogWarn), !c.fetched) << c.url;
        EXPECT_EQ(request.IsWaiting(), c.fetched) << c.url;
    }
}

// A file of the package, or no way to fetch one, answers during the call;
// a finished entry answers a later request during its call too.
TEST_F(AssetManagerTest, LocalFilesAndFinishedEntriesAnswerDuringTheCall) {
    PutInPackage("images/abc.png");
    AssetManager offline;
    offline.Init(nullptr, fonts);
    offline.SetAssetFolder(Package());
    for (AssetManager* m : {&manager, &offline}) {
        Journal answers;
        JournalRequest present(answers, "present");
        m->RequestImage(Asset("abc", "https://h.example/pic.png"), &present);
        ASSERT_EQ(answers.lines, std::vector<std::string>{"present ok " + InPackage("images/abc.png")});
        JournalRequest again(answers, "again");
        m->RequestImage(Asset("other", "https://h.example/pic.png"), &again);
        EXPECT_EQ(answers.lines.back(), "again ok " + InPackage("images/abc.png"));
        EXPECT_EQ(answers.infos.back().id, "https://h.example/pic.png");
        EXPECT_EQ(answers.infos.back().type, AssetType::Image);
    }
    EXPECT_TRUE(downloads.started.empty());

    Journal answers;
    JournalRequest missing(answers, "missing");
    offline.RequestImage(Asset("zzz", "https://h.example/zzz.png"), &missing);
    JournalRequest unnamed(answers, "no URL");
    manager.RequestImage(Asset("abc", ""), &unnamed);
    EXPECT_EQ(answers.lines, (std::vector<std::string>{"missing failed " + InPackage("images/zzz.png"),
                                                       "no URL failed " + InPackage("images/abc.")}));
    EXPECT_TRUE(capture.Contains("AssetManager::FailAssetDownload: couldn't find asset ''", kLogError));
    EXPECT_TRUE(downloads.started.empty());
    ASSERT_NE(offline.FindAsset("https://h.example/zzz.png", AssetType::Image), nullptr);
    EXPECT_EQ(offline.FindAsset("https://h.example/zzz.png", AssetType::Image)->state, AssetManager::AssetState::Failed);
}

TEST_F(AssetManagerTest, OneDownloadPerKeyAnswersEveryWaiterInOrder) {
    for (bool succeed : {true, false}) {
        manager.Reset();
        manager.SetAssetFolder(Package());
        downloads.started.clear();
        std::filesystem::remove_all(folder / "package");
        Journal answers;
        const std::string url = std::string("https://h.example/") + (succeed ? "good" : "bad") + ".png";
        JournalRequest first(answers, "first"), second(answers, "second"), late(answers, "late");
        JournalRequest third(answers, "third");
        // The first answer makes one more user ask for the same asset: it is
        // answered in the same round, after those already waiting.
        first.callback = [&, inner = first.callback](const AssetInfo& info, bool ok) {
            inner(info, ok);
            manager.RequestImage(Asset("id3", url), &late);
        };
        manager.RequestImage(Asset("id1", url), &first);
        manager.RequestImage(Asset("id2", url), &second);
        manager.RequestImage(Asset("id3", url), &third);
        ASSERT_EQ(downloads.started.size(), 1u);
        EXPECT_EQ(downloads.started[0].url, url);
        EXPECT_TRUE(answers.lines.empty());
        downloads.Complete(0, succeed);
        const std::string result = succeed ? " ok " : " failed ";
        const std::string path = InPackage(std::string("images/id1.png"));
        EXPECT_EQ(answers.lines, (std::vector<std::string>{"first" + result + path, "second" + result + path,
                                                           "third" + result + path, "late" + result + path}));
        for (const JournalRequest* r : {&first, &second, &third, &late}) EXPECT_FALSE(r->IsWaiting());
        EXPECT_EQ(downloads.started.size(), 1u);
    }
}

// The same URL as two kinds, and assets without URL, never join another's
// entry and so never get another's file.
TEST_F(AssetManagerTest, KindsAndEmptyKeysNeverShare) {
    const std::string url = "https://h.example/shared";
    JournalRequest image(journal, "image"), swf(journal, "swf");
    manager.RequestImage(Asset("img", url), &image);
    manager.RequestSwf(Asset("mov", url), &swf);
    ASSERT_EQ(downloads.started.size(), 2u);
    EXPECT_NE(downloads.started[0].target, downloads.started[1].target);

    PutInPackage("swf/here.swf");
    Journal answers;
    JournalRequest here(answers, "here"), absent(answers, "absent"), page(answers, "page"), video(answers, "video");
    manager.RequestSwf(Asset("here", "", "", "x.swf"), &here);
    manager.RequestSwf(Asset("absent", "", "", "x.swf"), &absent);
    manager.RequestPdfPage(Asset("p", "a"), 1, &page);
    manager.RequestVideo(Asset("v", ""), &video);
    EXPECT_EQ(answers.lines, (std::vector<std::string>{"here ok " + InPackage("swf/here.swf"),
                                                       "absent failed " + InPackage("swf/absent.swf"), "page failed ",
                                                       "video failed "}));
    EXPECT_EQ(downloads.started.size(), 2u);
}

TEST_F(AssetManagerTest, RequestsThatGoAwayAreNeverCalled) {
    const std::string url = "https://h.example/a.png";
    auto gone = std::make_unique<JournalRequest>(journal, "gone");
    JournalRequest stays(journal, "stays");
    manager.RequestImage(Asset("a", url), gone.get());
    manager.RequestImage(Asset("a", url), &stays);
    EXPECT_TRUE(gone->IsWaiting());
    gone.reset();
    // A request that asks for something else leaves its first wait.
    JournalRequest moves(journal, "moves");
    manager.RequestImage(Asset("a", url), &moves);
    manager.RequestImage(Asset("b", "https://h.example/b.png"), &moves);
    // An answer may destroy its own request and the next waiter's.
    auto self = std::make_unique<JournalRequest>(journal, "self");
    auto next = std::make_unique<JournalRequest>(journal, "next");
    self->callback = [&](const AssetInfo&, bool) {
        journal.lines.push_back("self destroys");
        next.reset();
        self.reset();
    };
    manager.RequestImage(Asset("a", url), self.get());
    manager.RequestImage(Asset("a", url), next.get());
    downloads.Complete(0, true);
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"stays ok " + InPackage("images/a.png"), "self destroys"}));
    EXPECT_EQ(next, nullptr);
    EXPECT_TRUE(moves.IsWaiting());
}

TEST_F(AssetManagerTest, ResetDetachesWaitersAndDropsLateAnswers) {
    JournalRequest waiting(journal, "waiting");
    manager.RequestImage(Asset("a", "https://h.example/a.png"), &waiting);
    ASSERT_TRUE(waiting.IsWaiting());
    manager.Reset();
    EXPECT_FALSE(waiting.IsWaiting());
    EXPECT_EQ(manager.GetFolders().assetFolder, Path(PathRoot::AppData, ""));
    // The next document asks for the same URL: it waits for the running
    // transfer to the same file instead of writing it a second time.
    manager.SetAssetFolder(Package());
    JournalRequest next(journal, "next");
    manager.RequestImage(Asset("a", "https://h.example/a.png"), &next);
    EXPECT_EQ(downloads.started.size(), 1u);
    downloads.Complete(0, true);
    EXPECT_TRUE(capture.Contains("AssetManager::DownloadComplete: couldn't find asset", kLogError));
    EXPECT_EQ(journal.lines, std::vector<std::string>{"next ok " + InPackage("images/a.png")});

    // Answers that arrive after the manager is gone do nothing.
    auto doomed = std::make_unique<AssetManager>();
    doomed->Init(&downloads, fonts);
    doomed->SetAssetFolder(Package());
    JournalRequest orphan(journal, "orphan");
    doomed->RequestImage(Asset("z", "https://h.example/z.png"), &orphan);
    ASSERT_EQ(downloads.started.size(), 2u);
    doomed.reset();
    EXPECT_FALSE(orphan.IsWaiting());
    downloads.Complete(1, true);
    EXPECT_EQ(journal.lines.size(), 1u);
}

// Two keys whose files have one name: the second transfer waits for the
// first, is served by its file, and fetches on its own only when it failed.
TEST_F(AssetManagerTest, OneFileIsNeverWrittenByTwoTransfers) {
    for (bool firstSucceeds : {true, false}) {
        manager.Reset();
        manager.SetAssetFolder(Package());
        downloads.started.clear();
        std::filesystem::remove_all(folder / "package");
        Journal answers;
        JournalRequest one(answers, "one"), two(answers, "two");
        manager.RequestImage(Asset("same", "https://h.example/one.png"), &one);
        manager.RequestImage(Asset("same", "https://h.example/two.png"), &two);
        ASSERT_EQ(downloads.started.size(), 1u);
        downloads.Complete(0, firstSucceeds);
        if (firstSucceeds) {
            EXPECT_EQ(downloads.started.size(), 1u);
            EXPECT_EQ(answers.lines.back(), "two ok " + InPackage("images/same.png"));
        } else {
            ASSERT_EQ(downloads.started.size(), 2u);
            EXPECT_EQ(downloads.started[1].url, "https://h.example/two.png");
            downloads.Complete(1, true);
            EXPECT_EQ(answers.lines.back(), "two ok " + InPackage("images/same.png"));
        }
    }
}

// Requests the rules leave unanswered are answered with failure.
TEST_F(AssetManagerTest, NoRequestWaitsForEver) {
    AssetManager offline;
    offline.Init(nullptr, fonts);
    offline.SetAssetFolder(Package());
    Journal answers;
    JournalRequest vimeo(answers, "vimeo"), noId(answers, "no id"), noUrl(answers, "no url"), other(answers, "other");
    offline.RequestVideoThumbnail(Asset("v1", "https://h.example/v"), 1, &vimeo);
    manager.RequestSound(Asset("", "https://h.example/s.mp3"), "audio/mpeg", &noId);
    manager.RequestSound(Asset("s", ""), "audio/mpeg", &noUrl);
    manager.RequestVideoThumbnail(Asset("v1", "https://h.example/v"), 4, &other);
    EXPECT_EQ(answers.lines, (std::vector<std::string>{"vimeo failed " + InPackage("videos/thumb_v1.jpg"),
                                                       "no id failed " + InPackage("sounds/s.mp3"),
                                                       "no url failed " + InPackage("sounds/s.mp3"),
                                                       "other failed "}));
    EXPECT_TRUE(downloads.started.empty());
}

}  // namespace asset_manager_test
}  // namespace zavra::viewer
