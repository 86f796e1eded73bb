#pragma once
// The first command preprocessor of the topic-based navigation: a
// topic-based document is never turned, so every rotation request is
// dropped here, before the other preprocessors or the state machine see it.
// A MoveCamera command, which also carries a rotation, passes: the topic
// constraints decide about free camera moves.

#include "viewer/navigation/NavCmdPreprocessor.h"

namespace zavra::viewer::kolvo {

class RotateFilter : public NavCmdPreprocessor {
public:
    // A Rotate command becomes None; every other command passes unchanged.
    NavigationCommand Process(const NavigationCommand& command) override;
    std::string GetName() const override { return "RotateFilter"; }
};

}  // namespace zavra::viewer::kolvo
