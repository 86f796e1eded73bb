// The two preprocessors that need no navigation state: the rotate filter
// and the conversion of the zoom buttons into zooms. Expected sizes are the
// zoom the camera controller aims at divided or multiplied by 1.4, worked
// out by hand.
#include <gtest/gtest.h>

#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/kolvo/RotateFilter.h"
#include "viewer/navigation/kolvo/ZoomInOutPreprocessor.h"

namespace zavra::viewer {
namespace zoom_button_preprocessors_test {

using kolvo::RotateFilter;
using kolvo::ZoomInOutPreprocessor;
using Type = NavigationCommandType;

// One command of every type with its payload.
std::vector<NavigationCommand> EveryCommand() {
    Camera camera({1, 2}, 30.0f, 300, 200);
    return {NavigationCommand(),
            NavigationCommand::Step(false),
            NavigationCommand::GoToPath({2, 1}),
            NavigationCommand::SetCamera(camera),
            NavigationCommand::FlyToOverview(),
            NavigationCommand::ZoomIn(),
            NavigationCommand::ZoomOut(),
            NavigationCommand::BeginGesture(),
            NavigationCommand::EndGesture(),
            NavigationCommand::Pan({5, 6}),
            NavigationCommand::Zoom({7, 8}, {90, 100}),
            NavigationCommand::Rotate({11, 12}, 45.0f),
            NavigationCommand::MoveCamera({1, 2}, {3, 4}, {50, 60}, {7, 8}, 9.0f)};
}

TEST(RotateFilter, DropsRotationsOnlyAndMoveCameraPasses) {
    RotateFilter filter;
    EXPECT_EQ(filter.GetName(), "RotateFilter");
    for (const NavigationCommand& command : EveryCommand()) {
        SCOPED_TRACE(::testing::PrintToString(command.type));
        const NavigationCommand out = filter.Process(command);
        if (command.type == Type::Rotate) {
            EXPECT_EQ(out, NavigationCommand(Type::None));
        } else {
            EXPECT_EQ(out, command);
        }
    }
}

TEST(ZoomInOutPreprocessor, ButtonsZoomByOnePointFourAboutTheZoomAnchor) {
    CameraController camera;
    camera.SetViewport({0, 0, 800, 800});
    camera.SetCamera(Camera({100, -50}, 0.0f, 1000, 1000));
    ZoomInOutPreprocessor zoom(camera);
    EXPECT_EQ(zoom.GetName(), "ZoomInOutPreprocessor");

    // No zoom running: about the camera centre, from the camera size.
    NavigationCommand in = zoom.Process(NavigationCommand::ZoomIn());
    EXPECT_EQ(in.type, Type::Zoom);
    EXPECT_EQ(in.zoom_center, Vector2d(100, -50));
    EXPECT_NEAR(in.zoom_size.x, 714.2857142857143, 1e-9);
    EXPECT_NEAR(in.zoom_size.y, 714.2857142857143, 1e-9);
    NavigationCommand out = zoom.Process(NavigationCommand::ZoomOut());
    EXPECT_EQ(out.type, Type::Zoom);
    EXPECT_EQ(out.zoom_center, Vector2d(100, -50));
    EXPECT_NEAR(out.zoom_size.x, 1400.0, 1e-9);
    EXPECT_NEAR(out.zoom_size.y, 1400.0, 1e-9);

    // A zoom under way: about its anchor, from the size it aims at, so
    // presses in a row keep zooming further.
    camera.ZoomTo({10, 20}, {500, 400});
    in = zoom.Process(NavigationCommand::ZoomIn());
    EXPECT_EQ(in.zoom_center, Vector2d(10, 20));
    EXPECT_NEAR(in.zoom_size.x, 357.14285714285717, 1e-9);
    EXPECT_NEAR(in.zoom_size.y, 285.7142857142857, 1e-9);
    out = zoom.Process(NavigationCommand::ZoomOut());
    EXPECT_EQ(out.zoom_center, Vector2d(10, 20));
    EXPECT_NEAR(out.zoom_size.x, 700.0, 1e-9);
    EXPECT_NEAR(out.zoom_size.y, 560.0, 1e-9);

    for (const NavigationCommand& command : EveryCommand()) {
        if (command.type == Type::ZoomIn || command.type == Type::ZoomOut) continue;
        SCOPED_TRACE(::testing::PrintToString(command.type));
        EXPECT_EQ(zoom.Process(command), command);
    }
}

}  // namespace zoom_button_preprocessors_test
}  // namespace zavra::viewer
