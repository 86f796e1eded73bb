// The viewer through the viewer application on the real engine: opening a
// package, the loading status it publishes, what a failed opening leaves
// open, and the frame: the document's squares where the path's camera puts
// them.

#include "viewer/Viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewerWorld.h"
#include "foundation/FileSystem.h"
#include "viewer/navigation/Camera.h"

namespace zavra::viewer {
namespace viewer_test {

using test::ThreeSquares;

class ViewerOpen : public test::ViewerWorld {};

TEST_F(ViewerOpen, ALocalPackageLoadsThroughEveryStatusInOrderAndTheArrowsStepAlongItsPath) {
    const std::string package = WritePackage("three", ThreeSquares());
    Open(package);
    ASSERT_TRUE(app->GetViewer().IsDocumentOpen());
    // Nothing to download: straight to loading, both counts 1.
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingAssets}));
    EXPECT_EQ(app->GetViewer().GetTotalDownloads().Get(), 1);
    EXPECT_EQ(app->GetViewer().GetCompletedDownloads().Get(), 1);
    ASSERT_TRUE(FramesUntil([this] { return app->GetLoadingStatus().Get() == kLoadingLoaded; }, 50));
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingAssets, kLoadingProcessing, kLoadingLoaded}));

    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{0, 0}));
    Key(platform::EventType::KeyDown, platform::KeyCode::Right);
    Key(platform::EventType::KeyUp, platform::KeyCode::Right);
    ASSERT_TRUE(Settle());
    Frames(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{1, 0}));
}

}  // namespace viewer_test
}  // namespace zavra::viewer
