// The open benchmark's opener in a fresh process (viewer_open_cold), started
// by viewer_bench for every cold measurement so that nothing a process does
// once (loading libraries, starting the driver, growing the heap, faulting
// in code) is paid before the clock starts:
//
//   viewer_open_cold parse <document>    the floor: the file read and parsed
//                                        by bare tinyxml2
//   viewer_open_cold context             the engine start's floor: a
//                                        headless OpenGL context made current
//   viewer_open_cold start               the engine and viewer application
//                                        started, up to their first two frames
//   viewer_open_cold open <document>     the engine started, then the
//                                        document opened up to loading
//                                        status 4
//
// It writes one line to descriptor 3: the mode's name and the steady
// clock's readings in nanoseconds (the same clock in every process, so the
// starting process subtracts the moment it spawned this one):
// "parse <seconds>", "context <entered> <done>", "start <entered> <done>",
// "open <entered> <engine up> <call> <first frame done> <loaded>".

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/viewer/OpenBench.h"

namespace {

using zavra::viewer::bench::BenchClock;

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(BenchClock::now().time_since_epoch()).count();
}

int Report(const std::string& line) {
    FILE* out = ::fdopen(3, "w");
    if (out == nullptr) {
        std::fprintf(stderr, "viewer_open_cold: descriptor 3 is not open for the report\n");
        return 1;
    }
    std::fprintf(out, "%s\n", line.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    namespace bench = zavra::viewer::bench;
    const long long entered = Now();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "parse" && argc == 3) {
        return Report("parse " + std::to_string(bench::ParseXmlSeconds(argv[2])));
    }
    if (mode == "context" && argc == 2) {
        zavra::platform::RegisterLinuxPlatform();
        auto window = zavra::platform::HeadlessWindow::Create(bench::kWindowWidth, bench::kWindowHeight);
        if (!window || !window->MakeCurrent()) return 1;
        glFinish();
        const long long done = Now();
        window->ReleaseCurrent();
        return Report("context " + std::to_string(entered) + " " + std::to_string(done));
    }
    if (mode == "start" && argc == 2) {
        long long done = 0;
        {
            bench::HeadlessViewer viewer;
            done = Now();
        }
        return Report("start " + std::to_string(entered) + " " + std::to_string(done));
    }
    if (mode == "open" && argc == 3) {
        std::string line;
        {
            bench::HeadlessViewer viewer;
            const long long up = Now();
            double call = 0, firstFrame = 0;
            int frames = 0;
            const long long opening = Now();
            if (!viewer.Open(argv[2], call, frames, &firstFrame, true)) {
                std::fprintf(stderr, "viewer_open_cold: %s never reached loading status 4\n", argv[2]);
                return 1;
            }
            const long long loaded = Now();
            line = "open " + std::to_string(entered) + " " + std::to_string(up) + " " + std::to_string(opening) + " " +
                   std::to_string(opening + static_cast<long long>(firstFrame * 1e9)) + " " + std::to_string(loaded);
        }
        return Report(line);
    }
    std::fprintf(stderr, "usage: viewer_open_cold parse|open <document> | context | start\n");
    return 2;
}
