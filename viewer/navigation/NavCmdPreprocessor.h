#pragma once
// A step in a navigation system's chain of command preprocessors (the
// camera constraints; the topic-based rotate filter, zoom conversion, smart
// navigator and topic constraints). Each returns the command to use instead
// of the one it is given: the same, another one, or a command of type None
// to drop the request.
//
// Threads: whichever thread uses the navigation system, one at a time.

#include <string>
#include <vector>

#include "viewer/navigation/NavigationCommand.h"

namespace zavra::viewer {

class NavCmdPreprocessor {
public:
    // Virtual, so that a system that owns its preprocessors through this
    // interface destroys each one whole.
    virtual ~NavCmdPreprocessor() = default;
    virtual NavigationCommand Process(const NavigationCommand& command) = 0;
    virtual std::string GetName() const = 0;
};

// Passes the command through the chain in order, each preprocessor getting
// the previous one's output, and stops at the first result of type None
// (the later preprocessors never see a dropped request). Returns the last
// result: type None when the request was dropped.
NavigationCommand PreprocessCommand(const std::vector<NavCmdPreprocessor*>& chain, const NavigationCommand& command);

}  // namespace zavra::viewer
