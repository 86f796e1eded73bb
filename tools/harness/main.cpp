// zavra-harness: opens a presentation package headless and shoots every
// position along its path (see HarnessOptions.cpp for the command line).

#include <iostream>
#include <string>
#include <vector>

#include "tools/harness/HarnessOptions.h"
#include "tools/harness/HarnessRun.h"

int main(int argc, char** argv) {
    using namespace zavra::harness;
    Options options;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const std::optional<std::string> error = ParseOptions(arguments, options)) {
        if (error->empty()) {
            std::cout << Usage();
            return kExitOk;
        }
        std::cerr << "zavra-harness: " << *error << "\n\n" << Usage();
        return kExitUsage;
    }
    return RunHarness(options);
}
