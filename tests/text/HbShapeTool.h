#pragma once
// HarfBuzz's own command-line shaper (hb-shape, Debian's libharfbuzz-bin) as
// an outside reference for glyphs, clusters and advances.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "text/FontManager.h"

namespace zavra::fonttest {

// Shapes text with HarfBuzz's own command-line tool, left to right, at a scale
// of units per em (its default); clusters are code-point indices. Glyph 0 is
// dropped and `clusterBase` added, as the shaper reports a run that starts
// there.
inline std::vector<ShapedGlyph> ShapeWithTool(const std::string& fontPath, const std::u32string& text, bool legacyFeatures,
                                       int clusterBase) {
    std::ostringstream command;
    command << "LC_ALL=C hb-shape --font-funcs=ot --direction=ltr --output-format=json --no-glyph-names";
    if (legacyFeatures) {
        command << " --features=-kern,-liga";
    }
    command << " --unicodes=";
    for (size_t i = 0; i < text.size(); ++i) {
        char code[16];
        std::snprintf(code, sizeof(code), "%sU+%04X", i == 0 ? "" : ",", unsigned(text[i]));
        command << code;
    }
    command << " '" << fontPath << "'";
    FILE* pipe = popen(command.str().c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run hb-shape";
        return {};
    }
    std::string output;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        output.append(chunk, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command.str();

    std::vector<ShapedGlyph> glyphs;
    for (size_t at = output.find('{'); at != std::string::npos; at = output.find('{', at + 1)) {
        int g, cl, dx, dy, ax, ay;
        if (std::sscanf(output.c_str() + at, "{\"g\":%d,\"cl\":%d,\"dx\":%d,\"dy\":%d,\"ax\":%d,\"ay\":%d}", &g, &cl,
                        &dx, &dy, &ax, &ay) != 6) {
            ADD_FAILURE() << "unexpected hb-shape output: " << output;
            return {};
        }
        if (g != 0) {
            glyphs.push_back({g, cl + clusterBase, ax, ay});
        }
    }
    return glyphs;
}

}  // namespace zavra::fonttest
