// The replay program of a fuzz target in the normal build: runs the target's
// LLVMFuzzerTestOneInput once over every file of the folders (or files) named
// on the command line, in name order, as libFuzzer would run one input. A
// folder that does not exist is skipped (a target may have no saved crash
// yet), but the inputs of the first argument, the seeds, must not be missing.
// A crash or a sanitizer report ends the program; the file being run is named
// on standard output first. As libFuzzer's -rss_limit_mb, a peak of resident
// memory past kRssLimitMb fails the replay, naming the input that reached it:
// an input that makes a reader allocate what its few bytes claim fails here
// too, not only under the fuzzer. Not in a sanitized build, whose shadow
// memory and quarantine of freed blocks are no measure of the input.

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/foundation/Sanitized.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using zavra::test::kSanitized;

constexpr long kRssLimitMb = 1024;

long PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& place) {
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    if (std::filesystem::is_regular_file(place, error)) {
        inputs.push_back(place);
    } else if (std::filesystem::is_directory(place, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(place, error)) {
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                inputs.push_back(entry.path());
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::filesystem::path> inputs = InputsOf(argv[i]);
        if (i == 1 && inputs.empty()) {
            std::printf("no seed inputs in %s\n", argv[i]);
            return 1;
        }
        for (const std::filesystem::path& input : inputs) {
            std::printf("replaying %s\n", input.c_str());
            std::fflush(stdout);
            std::ifstream file(input, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
            if (const long peak = PeakRssMb(); !kSanitized && peak > kRssLimitMb) {
                std::printf("peak resident memory %ld MB past the limit of %ld MB after %s\n", peak, kRssLimitMb,
                            input.c_str());
                return 1;
            }
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
