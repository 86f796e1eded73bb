#pragma once
// A topic-based navigation system over a real scene, camera controller and
// path, as the viewer sets one up: the topic tree of TopicDocument.h with a
// path of fades, a 800 x 600 viewport, the view set's views of every object
// drawing into a render scene without a GPU (so clicks hit what the views
// draw) and the path step speed the test registers. Frames advance the
// camera controller, the system and the views as the viewer's update does.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TopicDocument.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/kolvo/NavigationController.h"
#include "viewer/navigation/kolvo/NavigationSystem.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/Entity.h"
#include "tests/viewer/views/MediaViewWorld.h"
#include "viewer/views/EntityView.h"
#include "viewer/views/ViewSet.h"

namespace zavra::viewer::kolvo::test {

using namespace ::zavra::viewer::test;
using namespace ::zavra::viewer::test::topic;
using Ids = std::set<std::string>;

// The camera showing a w x h rectangle centred on (x, y) whole in the
// 800 x 600 viewport: the rectangle grown to 4 : 3 about its centre.
inline Camera FramingCamera(double x, double y, double w, double h) {
    return w * 3.0 > h * 4.0 ? Camera({x, y}, 0.0f, w, w * 3.0 / 4.0) : Camera({x, y}, 0.0f, h * 4.0 / 3.0, h);
}

inline void ExpectCamera(const Camera& got, const Camera& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6);
    EXPECT_NEAR(got.y, want.y, 1e-6);
    EXPECT_NEAR(got.width, want.width, 1e-6);
    EXPECT_NEAR(got.height, want.height, 1e-6);
    EXPECT_EQ(got.rotation, want.rotation);
}

// The scene's objects span (-500, -400) to (2050, 2050): 2550 x 2450.
inline Camera OverviewOfTheTree() { return FramingCamera(775, 825, 2550, 2450); }

class KolvoNavigation : public MediaViewTest {
protected:
    void SetUp() override {
        MediaViewTest::SetUp();
        Open(TopicTree(), FadePath());
    }
    void TearDown() override {
        system_.reset();
        views_.Clear();
        MediaViewTest::TearDown();
    }

    // Loads the document with its path and builds the views and a new
    // system over them.
    void Open(const std::string& objects, const std::string& path, float pathStepSpeed = 1.0f) {
        system_.reset();
        views_.Clear();
        scene.Clear();
        opened = OpenXml(xml::Document(objects, path));
        scene.Load(*opened.document);
        path_ = PresentationPath();
        path_.Build(opened.document->GetRoot()->GetPath().get(), scene);
        views_.Build(scene);
        config->pathStepSpeed = pathStepSpeed;
        camera_ = std::make_unique<CameraController>();
        camera_->SetViewport({0, 0, 800, 600});
        system_ = std::make_unique<NavigationSystem>(*camera_, path_);
        system_->Init(scene);
    }

    viewer::Scene& Scene() { return scene; }
    ZObject* Object(const std::string& id) {
        ZObject* object = scene.FindById(id);
        EXPECT_NE(object, nullptr) << id;
        return object;
    }
    NavigationSystem& System() { return *system_; }
    NavigationController& Controller() { return *system_->GetController(); }
    CameraController& CameraControl() { return *camera_; }

    // One viewer frame.
    void Frame(float ms = 16.0f) {
        camera_->Update(ms);
        system_->Update(ms);
        views_.Update();
    }
    // Frames until no flight and no fade runs; false when that takes more
    // than a minute of frames.
    bool Settle() {
        for (int i = 0; i < 60000 / 16; ++i) {
            Frame();
            if (!camera_->IsInTransition() && System().GetFades().GetCount() == 0 &&
                !System().GetInFlightObservable().Get()) {
                return true;
            }
        }
        return false;
    }

    // The objects whose alpha is 1; every other object must be at 0, and
    // after the views' next update each render entity draws its object's
    // alpha.
    Ids Shown() {
        views_.Update();
        Ids ids;
        for (const ZObject* o : Scene().GetEntities()) {
            EXPECT_TRUE(o->alpha == 0.0f || o->alpha == 1.0f) << o->GetId() << " " << o->alpha;
            if (o->alpha == 1.0f) ids.insert(o->GetId());
            EXPECT_NE(o->view, nullptr) << o->GetId();
            if (o->view != nullptr && o->view->GetRenderEntity() != nullptr) {
                EXPECT_EQ(o->view->GetRenderEntity()->GetAlpha(), o->alpha) << o->GetId();
            }
        }
        return ids;
    }

private:
    render::RendererFontManager fonts_;
    ViewSet views_{[this] { return std::make_shared<render::SceneLocal>(render::SceneResources{&world.manager, &fonts_}); }};
    PresentationPath path_;
    std::unique_ptr<CameraController> camera_;
    std::unique_ptr<NavigationSystem> system_;
};

}  // namespace zavra::viewer::kolvo::test
