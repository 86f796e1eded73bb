#pragma once
// The last command preprocessor of the topic-based navigation: while a
// topic is shown, the camera belongs to the topic, so free camera moves
// (Pan, Zoom, Rotate, MoveCamera) are dropped. Flights built by the smart
// navigator (FlyToObject) and path moves pass.
//
// The navigation controller is not owned; the navigation system that owns
// both keeps it alive longer than this preprocessor.
// Threads: as NavCmdPreprocessor.

#include "viewer/navigation/NavCmdPreprocessor.h"

namespace zavra::viewer::kolvo {

class INavigationController;

class TopicConstraints : public NavCmdPreprocessor {
public:
    explicit TopicConstraints(INavigationController& controller) : controller_(controller) {}

    NavigationCommand Process(const NavigationCommand& command) override;
    std::string GetName() const override { return "TopicConstraints"; }

private:
    INavigationController& controller_;
};

}  // namespace zavra::viewer::kolvo
