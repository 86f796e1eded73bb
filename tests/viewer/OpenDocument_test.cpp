// The document handle: the aspect ratio a document fixes, whether it holds
// content the schema does not define, and its sounds in the order the
// sound manager registers them.

#include "viewer/OpenDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/SceneDocument.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/MediaAsset.h"
#include "viewer/scene/Scene.h"
#include "zdom2/types/ISound.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {
namespace open_document_test {

using test::xml::Prop;
using test::xml::Str;

// Builds small documents as XML text, reads each into a session and compares what the handle
// reports with a table of expected values. The two builders below supply sound records and path
// steps for the sound test. That test asks for the sounds twice, once from the document alone and
// once with the step sounds that a path gathered while it was built, and both ways must give the
// same ids in the same order.
std::string SoundRecord(const std::string& id) { return "<sound>" + Prop("onlineAssetId", Str(id)) + "</sound>"; }
std::string Step(const std::string& kind, const std::string& sound) {
    // The object step points at id "a", which is the id of the square in the sound test's
    // document, so the reference has something to resolve to. An overview step states no target.
    std::string target = kind == "flyToObject" ? Prop("target", "<ref value=\"a\"/>") : "";
    return "<" + kind + ">" + target + (sound.empty() ? "" : Prop("sound", sound)) + "</" + kind + ">";
}

TEST(OpenDocumentTest, AspectRatioAndUnknownContentAsTheDocumentStatesThem) {
    // The rows "custom", "off" and "none stated" share the aspect None with the last row, so only
    // the unknown flag tells 21:9, held in an xEnum element, apart from them.
    const struct {
        const char* name;
        std::string root;
        DocumentAspect aspect;
        bool unknown;
    } cases[] = {
        {"16:9", Prop("aspectRatio", "<aspectRatio value=\"16:9\"/>"), DocumentAspect::Ratio16x9, false},
        {"4:3", Prop("aspectRatio", "<aspectRatio value=\"4:3\"/>"), DocumentAspect::Ratio4x3, false},
        {"custom", Prop("aspectRatio", "<aspectRatio value=\"custom\"/>"), DocumentAspect::None, false},
        {"off", Prop("aspectRatio", "<aspectRatio value=\"off\"/>"), DocumentAspect::None, false},
        {"none stated", "", DocumentAspect::None, false},
        {"a text the schema does not define", Prop("aspectRatio", "<xEnum type=\"aspectRatio\" value=\"21:9\"/>"),
         DocumentAspect::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionDocument opened = test::ReadXmlUnchecked("<zavra>" + c.root + "</zavra>");
        EXPECT_EQ(opened.document->GetAspectRatio(), c.aspect);
        EXPECT_EQ(opened.document->HasUnknownElements(), c.unknown);
    }
    // A handle without a session is an empty document.
    OpenDocument empty(nullptr);
    EXPECT_EQ(empty.GetAspectRatio(), DocumentAspect::None);
    EXPECT_FALSE(empty.HasUnknownElements());
    EXPECT_TRUE(GetSounds(empty).empty());
}

TEST(OpenDocumentTest, TheBackgroundSoundComesBeforeTheStepSoundsInPathOrder) {
    // The ids list what must come out in order. A step with no sound and a step whose sound is
    // nothing both leave no gap, and v1 appears twice because a repeated sound is not merged.
    const struct {
        const char* name;
        std::string root;
        std::vector<std::string> ids;
    } cases[] = {
        {"no sounds at all", Prop("path", "<array>" + Step("flyToOverview", "") + "</array>"), {}},
        {"background only", Prop("backgroundSound", SoundRecord("bg")), {"bg"}},
        {"steps with and without sounds, the background stated last",
         Prop("path", "<array>" + Step("flyToObject", SoundRecord("v1")) + Step("flyToOverview", "") +
                          Step("flyToOverview", "<nothing/>") + Step("flyToOverview", SoundRecord("v2")) +
                          Step("flyToObject", SoundRecord("v1")) + "</array>") +
             Prop("backgroundSound", SoundRecord("bg")),
         {"bg", "v1", "v2", "v1"}},
        {"an absent background sound", Prop("backgroundSound", "<nothing/>") +
                                           Prop("path", "<array>" + Step("flyToOverview", SoundRecord("v")) +
                                                            "</array>"),
         {"v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionDocument opened =
            test::ReadXmlUnchecked("<zavra><zObjects><array><zSquare>" + Prop("id", Str("a")) +
                                   "</zSquare></array></zObjects>" + c.root + "</zavra>");
        // MediaAsset turns each sound into a record whose online id can be compared as plain text.
        std::vector<std::string> ids;
        for (const auto& sound : GetSounds(*opened.document)) ids.push_back(MediaAsset(*sound).onlineAssetId);
        EXPECT_EQ(ids, c.ids);
        // The same sounds from the ones the path gathers as it is built.
        Scene scene;
        // The path is built against this scene, so the scene has to hold the document's objects
        // first.
        scene.Load(*opened.document);
        PresentationPath path;
        std::vector<zdom2::shared_ptr<zdom2::ISound>> stepSounds;
        // Build fills stepSounds as a side result. The background sound is not a step, so
        // GetSounds below still needs the document to put it in front.
        path.Build(opened.document->GetRoot()->GetPath().get(), scene, &stepSounds);
        std::vector<std::string> gathered;
        for (const auto& sound : GetSounds(*opened.document, std::move(stepSounds)))
            gathered.push_back(MediaAsset(*sound).onlineAssetId);
        EXPECT_EQ(gathered, c.ids);
    }
}

}  // namespace open_document_test
}  // namespace zavra::viewer
