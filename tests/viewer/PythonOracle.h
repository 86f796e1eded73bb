#pragma once
// Runs a Python oracle script of the viewer tests: the input goes to the
// script as JSON on standard input, its standard output is read back as
// JSON. The files sit in a folder of their own below the test binaries, kept
// when something went wrong so that the run can be repeated by hand. The
// folder's name carries the process id: the test runner runs cases of one
// binary side by side, each in a process of its own, and two of them may ask
// for the same folder.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/TestPaths.h"

namespace zavra::viewer::test {

inline bool HavePython() { return std::filesystem::exists("/usr/bin/python3"); }

// `script` is relative to the source folder; `folder` names the working
// folder below the test binaries (with the process id after it).
inline Json::Value RunPythonOracle(const std::string& script, const std::string& folder, const Json::Value& input) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::zavra::test::TestBinaryDir()) / (folder + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "in.json") << input.toStyledString();
    const std::string command = "/usr/bin/python3 '" + std::string(::zavra::test::SourceDir()) + "/" + script +
                                "' < '" + (dir / "in.json").string() + "' > '" + (dir / "out.json").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    Json::Value output;
    std::string errors;
    bool read = false;
    {
        std::ifstream in(dir / "out.json");
        read = Json::parseFromStream(Json::CharReaderBuilder(), in, &output, &errors);
    }
    EXPECT_TRUE(read) << errors;
    // Kept only when something went wrong.
    if (status == 0 && read) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    return output;
}

}  // namespace zavra::viewer::test
