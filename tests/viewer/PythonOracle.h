#pragma once
// Runs a Python oracle script of the viewer tests: the input goes to the
// script as JSON on standard input, its standard output is read back as
// JSON. The files sit in a folder of their own below the test binaries, so a
// failing run can be repeated by hand.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/TestPaths.h"

namespace zavra::viewer::test {

inline bool HavePython() { return std::filesystem::exists("/usr/bin/python3"); }

// `script` is relative to the source folder; `folder` names the working
// folder below the test binaries.
inline Json::Value RunPythonOracle(const std::string& script, const std::string& folder, const Json::Value& input) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::zavra::test::TestBinaryDir()) / folder;
    fs::create_directories(dir);
    std::ofstream(dir / "in.json") << input.toStyledString();
    const std::string command = "/usr/bin/python3 '" + std::string(::zavra::test::SourceDir()) + "/" + script +
                                "' < '" + (dir / "in.json").string() + "' > '" + (dir / "out.json").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Json::Value output;
    std::ifstream in(dir / "out.json");
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &output, &errors)) << errors;
    return output;
}

}  // namespace zavra::viewer::test
