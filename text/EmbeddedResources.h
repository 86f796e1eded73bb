#pragma once
// Files built into the program's constant data at build time (see
// text/CMakeLists.txt). The bytes live for the whole process.

#include <cstddef>
#include <string_view>

namespace zavra::text {

struct EmbeddedResource {
    const unsigned char* data = nullptr;
    size_t size = 0;

    std::string_view AsText() const { return {reinterpret_cast<const char*>(data), size}; }
};

// The fallback font face, served under the file name "Arimo-Regular.ttf"
// whenever no file of that name can be opened.
EmbeddedResource ArimoRegularFont();

// The legacy SWF-font metrics table as text (format in LegacyFontMetrics.h).
EmbeddedResource LegacyFontMetricsText();

}  // namespace zavra::text
