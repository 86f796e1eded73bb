// Feeds arbitrary bytes to font loading through the FreeType wrapper: the
// bytes become the one font file of a scratch font folder (with or without
// the 16-byte marker, as the file has it), registered for a face of their
// own, and the face is asked for what text layout asks of it: metrics, glyph
// outlines, a rendered glyph and a shaped string. A file FreeType refuses
// makes the wrapper fall back to the built-in face, which is exercised too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "text/FreetypeFontManager.h"
#include "text/GlyphOutline.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() { return zavra::fuzz::ScratchFolder(); }

zavra::FreetypeFontManager& Manager() {
    static zavra::FreetypeFontManager manager;
    return manager;
}

// A sink that only counts, so that every outline command is produced.
class CountingOutline final : public zavra::GlyphOutline {
public:
    void MoveTo(double, double) override { ++commands; }
    void LineTo(double, double) override { ++commands; }
    void QuadTo(double, double, double, double) override { ++commands; }
    void CubicTo(double, double, double, double, double, double) override { ++commands; }
    size_t commands = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::fuzz::SilenceLog();
    std::ofstream(Scratch() / "fuzz.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    zavra::FreetypeFontManager& manager = Manager();
    manager.Reset();
    manager.SetFontDirectory(Scratch().string());
    const zavra::FontFaceId face("Fuzz", 0);
    manager.SetFontSource("fuzz.ttf", face, "");
    manager.GetMetrics(face);
    CountingOutline outline;
    for (int glyph = 0; glyph < 8; ++glyph) manager.GetGlyphOutline(face, glyph, outline);
    const uint8_t* pixels = nullptr;
    manager.RenderGlyph(face, 1, 24.0f, &pixels);
    manager.Shape(face, U"Zavra \u00e9\u4e2d\u0644\u0627");
    return 0;
}
