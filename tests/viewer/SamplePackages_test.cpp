// The repository's sample packages: their documents open as the viewer opens
// a document, with every canvas kind in the classic sample, a path of ten or
// more steps whose targets all exist, and the document type each claims.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/TestPaths.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/OpenDocument.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/Scene.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {
namespace sample_packages_test {

namespace fs = std::filesystem;

// The documents alone (no media): the script writes them in well under a
// second.
const fs::path& SampleFolder() {
    // The script runs once per process, on the first call, and later calls get the same path. A
    // failing script is only a non-fatal failure here: the path is returned all the same, and the
    // test stops in Open if the document can't be read.
    static const fs::path folder = [] {
        const fs::path out = fs::path(zavra::test::TestBinaryDir()) / "sample-packages-documents";
        const std::string command = "/usr/bin/python3 '" + std::string(zavra::test::SourceDir()) +
                                    "/tools/make-sample-packages.py' --no-media '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }();
    return folder;
}

// A file that can't be opened yields an empty string rather than an error, which is what Open
// checks for.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Members are destroyed from the bottom up, so the path and the scene go before the document and
// session they were built from.
struct OpenedSample {
    zdom2::shared_ptr<zdom2::Session> session;
    std::unique_ptr<OpenDocument> document;
    Scene scene;
    PresentationPath path;
};

// Fills an out parameter because ASSERT_ macros need a function returning void. A failed one
// leaves only this function, possibly with `document` still null, so callers must check
// HasFatalFailure.
void Open(const std::string& name, OpenedSample& opened) {
    const std::string text = ReadFile(SampleFolder() / name / "contents" / "zavra.xml");
    ASSERT_FALSE(text.empty()) << name;
    // This share of the loaded tree is dropped on return; what stays open rests on the session.
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(text, data);
    ASSERT_EQ(error.code, 0) << name << ": " << error.message;
    opened.session = zdom2::CreateSession(*data, [](zdom2::Session&) {});
    opened.document = std::make_unique<OpenDocument>(opened.session);
    opened.scene.Load(*opened.document);
    // Comes last because it takes the scene, which must be loaded by then.
    opened.path.Build(opened.document->GetRoot()->GetPath().get(), opened.scene);
}

TEST(SamplePackages, DocumentsOpenWithEveryKindAndAWholePath) {
    struct Case {
        const char* name;
        int type;
        bool everyKind;
    };
    for (const Case& c : {Case{"classic", zdom2::ZavraType::ConvertedFromCore().GetCode(), true},
                          Case{"topics", zdom2::ZavraType::Kolvo().GetCode(), false}}) {
        SCOPED_TRACE(c.name);
        // Set up before the opening, so that lines logged while loading are captured too.
        zavra::test::LogCapture log;
        OpenedSample opened;
        Open(c.name, opened);
        if (HasFatalFailure()) return;
        for (const std::string& line : log.Lines()) {
            // Searching from position 0 makes this a prefix test: a line starting with "WARN|"
            // gives npos and fails.
            EXPECT_EQ(line.rfind("INFO|", 0), 0u) << line;
        }
        EXPECT_EQ(opened.document->GetRoot()->GetZavraType().GetCode(), c.type);

        // A set, so a sample with several objects of one kind counts that kind once.
        std::set<ZObjectType> kinds;
        for (ZObject* object : opened.scene.GetEntities()) kinds.insert(object->GetType());
        if (c.everyKind) {
            // Every canvas kind: the twenty codes after Unknown.
            EXPECT_EQ(kinds.size(), 20u);
        }
        ASSERT_GE(opened.path.GetStepCount(), 10);
        for (int i = 0; i < opened.path.GetStepCount(); ++i) {
            const PresentationPathStep& step = opened.path.GetStep(i);
            EXPECT_NE(step.GetTarget(), nullptr) << "step " << i;
            for (const PresentationPathAction& action : step.GetActions()) {
                // Zooming to the overview is the one action allowed to have no target.
                EXPECT_TRUE(action.GetType() == PathActionType::ZoomToOverview || action.GetTarget() != nullptr)
                    << "step " << i;
            }
        }
    }
}

}  // namespace sample_packages_test
}  // namespace zavra::viewer
