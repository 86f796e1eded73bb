// Feeds arbitrary bytes to the viewer application's reader of "state.json",
// a file that outlives the program in the document's folder: the text is
// parsed as the application parses it, and its "app" member is handed to
// the navigation system of each document type and to the sound manager, as
// the viewer restores them, over a small document of three squares on a
// path; then frames of camera and navigation updates run the replayed
// commands. Whatever the bytes, nothing may crash, and the camera must keep
// a finite centre and a finite positive size.
// The seeds are two files the viewer wrote and hand-made broken ones.
#include <json/json.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "viewer/OpenDocument.h"
#include "viewer/SoundManager.h"
#include "viewer/ViewerApp.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/navigation/classic/NavigationSystem.h"
#include "viewer/navigation/kolvo/NavigationSystem.h"
#include "viewer/scene/Scene.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/session/Session.h"
#include "zdom2/types/Zavra.h"

namespace {

using namespace zavra::viewer;

std::string Square(const std::string& id, int x) {
    return "<zSquare><id><string value=\"" + id + "\"/></id><localToWorld><transform2D x=\"" + std::to_string(x) +
           "\" y=\"0\" scale=\"1\" rotation=\"0\"/></localToWorld><width><double value=\"100\"/></width>"
           "<height><double value=\"100\"/></height></zSquare>";
}

std::string Step(const std::string& id) {
    return "<flyToObject><target><ref value=\"" + id + "\"/></target><actions><array/></actions></flyToObject>";
}

std::string Document(const std::string& type) {
    return "<zavra><xFields><xField name=\"zavraType\"><xEnum type=\"ZavraType\" value=\"" + type +
           "\"/></xField></xFields><aspectRatio><aspectRatio value=\"16:9\"/></aspectRatio><zObjects><array>" +
           Square("a", 0) + Square("b", 400) + Square("c", 800) + "</array></zObjects><path><array>" + Step("a") +
           Step("b") + Step("c") + "</array></path></zavra>";
}

// The parts the viewer keeps for an open document, in the order it makes
// them; the navigation system goes first.
struct OpenedDocument {
    explicit OpenedDocument(bool classic) {
        zdom2::shared_ptr<zdom2::IZavra> data;
        if (zdom2::LoadFromXml(Document(classic ? "converted-from-core" : "kolvo"), data).code != 0) std::abort();
        document = std::make_unique<OpenDocument>(zdom2::CreateSession(*data, [](zdom2::Session&) {}));
        scene.Load(*document);
        scene.RebuildIndex();
        path.Build(document->GetRoot()->GetPath().get(), scene);
        controller.SetViewport({0, 0, 320, 180});
        if (classic) {
            navigation = std::make_unique<core::NavigationSystem>(controller, path, sounds);
        } else {
            navigation = std::make_unique<kolvo::NavigationSystem>(controller, path);
        }
        navigation->Init(scene);
        navigation->UpdateConstraints();
    }
    ~OpenedDocument() {
        navigation.reset();
        scene.Clear();
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            scene.Update();
            navigation->Update(16.0f);
            controller.Update(16.0);
        }
    }

    std::unique_ptr<OpenDocument> document;
    Scene scene;
    PresentationPath path;
    CameraController controller;
    SoundManager sounds;
    std::unique_ptr<INavigationSystem> navigation;
};

void CheckCamera(const Camera& camera) {
    if (!std::isfinite(camera.x) || !std::isfinite(camera.y) || !std::isfinite(camera.rotation)) std::abort();
    if (!(camera.width > 0.0) || !(camera.height > 0.0)) std::abort();
    if (!std::isfinite(camera.width) || !std::isfinite(camera.height)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        zavra::fuzz::SilenceLog();
        return true;
    }();
    (void)quiet;
    Json::Value root;
    if (!ViewerApp::ParseSavedState(std::string(reinterpret_cast<const char*>(data), size), root)) return 0;
    const Json::Value& app = root["app"];
    for (const bool classic : {true, false}) {
        OpenedDocument opened(classic);
        opened.Frames(5);
        opened.navigation->RestorePresentationState(app);
        opened.sounds.RestoreState(app);
        opened.Frames(300);
        CheckCamera(opened.controller.GetCamera());
        // Still navigable along the path.
        opened.navigation->GoToPath(PathPosition{1, 0});
        opened.Frames(300);
        CheckCamera(opened.controller.GetCamera());
    }
    return 0;
}
