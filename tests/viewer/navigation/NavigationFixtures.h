#pragma once
// Small scenes and paths for the navigation tests: a document text built
// from canvas objects (squares, frames, groups with their transforms and
// sizes) and path steps, opened as the viewer opens one, loaded into a scene
// with its index, and its path built over that scene. Warnings logged while
// loading are kept.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "scene/SceneDocument.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer::test {

// Builders of document texts.
namespace doc {

using xml::Dbl;
using xml::Prop;
using xml::Kind;
using xml::Refs;
using xml::Str;
using xml::Transform;

inline std::string Sized(const std::string& kind, const std::string& id, double x, double y, double width,
                         double height, double scale = 1, double angle = 0) {
    return xml::Kind(kind, id,
                     xml::Transform(x, y, scale, angle) + Prop("width", Dbl(width)) + Prop("height", Dbl(height)));
}
// A square (a closed shape) of side `size` centred on (x, y).
inline std::string Square(const std::string& id, double x, double y, double size) {
    return Sized("zSquare", id, x, y, size, size);
}
inline std::string ScaledSquare(const std::string& id, double x, double y, double size, double scale) {
    return Sized("zSquare", id, x, y, size, size, scale);
}
inline std::string RectangleFrame(const std::string& id, double x, double y, double width, double height) {
    return Sized("zRectangleFrame", id, x, y, width, height);
}
inline std::string Objects(std::initializer_list<std::string> objects) {
    std::string all;
    for (const std::string& o : objects) all += o;
    return all;
}

inline std::string Ref(const std::string& id) { return Prop("target", xml::Value("ref", id)); }
inline std::string Actions(const std::vector<std::string>& actions) {
    std::string all = "<actions><array>";
    for (const std::string& a : actions) all += a;
    return all + "</array></actions>";
}
inline std::string Sound(const std::string& trackId) {
    if (trackId.empty()) return "";
    return "<sound><sound>" + Prop("onlineAssetId", Str(trackId)) + "</sound></sound>";
}
inline std::string FlyTo(const std::string& id, const std::vector<std::string>& actions, const std::string& track) {
    return "<flyToObject>" + Ref(id) + Actions(actions) + Sound(track) + "</flyToObject>";
}
inline std::string FlyToOverviewStep(const std::vector<std::string>& actions) {
    return "<flyToOverview>" + Actions(actions) + "</flyToOverview>";
}
inline std::string UnknownStep() { return R"(<xConstructor type="pathStep" name="spinAround"/>)"; }
inline std::string FadeIn(const std::string& id) { return "<fadeInObject>" + Ref(id) + "</fadeInObject>"; }
inline std::string FadeOut(const std::string& id) { return "<fadeOutObject>" + Ref(id) + "</fadeOutObject>"; }
inline std::string ZoomTo(const std::string& id) { return "<zoomToObject>" + Ref(id) + "</zoomToObject>"; }
inline std::string ZoomToOverviewAction() { return "<zoomToOverview/>"; }
inline std::string UnknownAction() { return R"(<xConstructor type="pathAction" name="wobble"/>)"; }
inline std::string PathSteps(const std::vector<std::string>& steps) {
    std::string all;
    for (const std::string& s : steps) all += s;
    return Prop("path", "<array>" + all + "</array>");
}

}  // namespace doc

class NavigationScene : public ::testing::Test {
protected:
    // Opens the document (objects, then the path property or nothing),
    // loads the scene, builds its index and the path.
    void Load(const std::string& objects, const std::string& path) {
        path_ = PresentationPath();
        scene_ = std::make_unique<viewer::Scene>();
        document_ = ReadXmlUnchecked(xml::Document(objects, path));
        ::zavra::test::LogCapture log;
        scene_->Load(*document_.document);
        scene_->RebuildIndex();
        path_.Build(document_.document->GetRoot()->GetPath().get(), *scene_);
        warnings_.clear();
        for (const std::string& line : log.Lines()) {
            const std::string prefix = "WARN|zavra_log:core|";
            if (line.rfind(prefix, 0) == 0) warnings_.push_back(line.substr(prefix.size()));
        }
    }
    ZObject* Object(const std::string& id) const {
        ZObject* object = scene_->FindById(id);
        EXPECT_NE(object, nullptr) << id;
        return object;
    }
    viewer::Scene& Scene() { return *scene_; }
    const PresentationPath& Path() const { return path_; }
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    // The scene goes before the document whose live objects it shares.
    SessionDocument document_;
    std::unique_ptr<viewer::Scene> scene_;
    PresentationPath path_;
    std::vector<std::string> warnings_;
};

}  // namespace zavra::viewer::test
