#pragma once
// Sounds and videos for the player tests, made at test time with the ffmpeg
// command line, and their durations as ffprobe reports them: an outside
// reading of the same files.

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "tests/foundation/TestFolder.h"

namespace zavra::test {

// Players opened after this use SDL's silent output unless the caller chose
// another (ctest sets the same), so a test program also runs alone on a
// machine without a sound device.
inline void UseSilentAudioUnlessChosen() { ::setenv("SDL_AUDIODRIVER", "dummy", 0); }

// A sine tone of `seconds` at 440 Hz; the extension picks the format.
inline std::string MakeTone(const TestFolder& folder, const std::string& name, double seconds) {
    const std::string path = folder / name;
    const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                                std::to_string(seconds) + " " + Quote(path);
    EXPECT_EQ(Run(command), 0) << command;
    return path;
}

// A 64 x 48 test pattern of `seconds` at 25 frames a second with a tone.
inline std::string MakeMovie(const TestFolder& folder, const std::string& name, double seconds) {
    const std::string path = folder / name;
    const std::string length = std::to_string(seconds);
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=" + length +
                                " -f lavfi -i sine=frequency=330:duration=" + length +
                                " -c:v mpeg4 -q:v 2 -c:a aac -shortest " + Quote(path);
    EXPECT_EQ(Run(command), 0) << command;
    return path;
}

// The container duration in seconds as ffprobe reads it; -1 on failure.
inline double ProbeDuration(const std::string& path) {
    const std::string command =
        "ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 " + Quote(path);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1.0;
    double seconds = -1.0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
    ::pclose(pipe);
    return seconds;
}

// The RGBA pixels of the frame ffmpeg shows at `seconds`.
inline std::string ExtractFrame(const TestFolder& folder, const std::string& movie, double seconds) {
    const std::string path = folder / "frame.rgba";
    const std::string command = "ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + Quote(movie) +
                                " -frames:v 1 -f rawvideo -pix_fmt rgba " + Quote(path);
    EXPECT_EQ(Run(command), 0) << command;
    return ReadBytes(path);
}

// The RGBA pixels of every frame ffmpeg decodes from `movie`, one after the
// other in decoding order: one ffmpeg run instead of one per frame.
inline std::string ExtractAllFrames(const TestFolder& folder, const std::string& movie) {
    const std::string path = folder / "frames.rgba";
    const std::string command = "ffmpeg -v error -y -i " + Quote(movie) +
                                " -fps_mode passthrough -f rawvideo -pix_fmt rgba " + Quote(path);
    EXPECT_EQ(Run(command), 0) << command;
    return ReadBytes(path);
}

}  // namespace zavra::test
