#pragma once
// A topic-based navigation system over a real scene, camera controller and
// path, as the viewer sets one up: the topic tree of TopicDocument.h with a
// path of fades, a 800 x 600 viewport, a view on every object (so clicks
// can hit them) and the path step speed the test registers. Frames advance
// the camera controller and the system as the viewer's update does.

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
#include "viewer/views/EntityView.h"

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

class KolvoNavigation : public NavigationScene {
protected:
    void SetUp() override { Open(TopicTree(), FadePath()); }

    // Loads the document and builds a new system over it, views first.
    void Open(const std::string& objects, const std::string& path, float pathStepSpeed = 1.0f) {
        system_.reset();
        views_.clear();
        Load(objects, path);
        for (ZObject* object : Scene().GetEntities()) views_.push_back(std::make_unique<EntityView>(*object));
        auto config = std::make_shared<ZavraViewerConfig>();
        config->pathStepSpeed = pathStepSpeed;
        config_ = config;
        ZavraViewerConfig::Register([config] { return config; });
        camera_ = std::make_unique<CameraController>();
        camera_->SetViewport({0, 0, 800, 600});
        system_ = std::make_unique<NavigationSystem>(*camera_, Path());
        system_->Init(Scene());
    }

    NavigationSystem& System() { return *system_; }
    NavigationController& Controller() { return *system_->GetController(); }
    CameraController& CameraControl() { return *camera_; }

    // One viewer frame.
    void Frame(float ms = 16.0f) {
        camera_->Update(ms);
        system_->Update(ms);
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

    // The objects whose alpha is 1; every other object must be at 0.
    Ids Shown() {
        Ids ids;
        for (const ZObject* o : Scene().GetEntities()) {
            EXPECT_TRUE(o->alpha == 0.0f || o->alpha == 1.0f) << o->GetId() << " " << o->alpha;
            if (o->alpha == 1.0f) ids.insert(o->GetId());
        }
        return ids;
    }

    std::shared_ptr<ZavraViewerConfig> config_;

private:
    std::vector<std::unique_ptr<EntityView>> views_;
    std::unique_ptr<CameraController> camera_;
    std::unique_ptr<NavigationSystem> system_;
};

}  // namespace zavra::viewer::kolvo::test
