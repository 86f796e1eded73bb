#pragma once
// Shared by the font tests: Debian's font files, byte-level
// edits of font files, and a reader of sfnt tables that does not go through
// FreeType (an independent view of the metrics the font manager reports).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"
#include "text/FontStream.h"
#include "text/FreetypeFontManager.h"

namespace zavra::fonttest {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
inline const std::string kArimoRegular = "/usr/share/fonts/truetype/croscore/Arimo-Regular.ttf";
inline const std::string kArimoBold = "/usr/share/fonts/truetype/croscore/Arimo-Bold.ttf";
// fsSelection bit 7 (use typographic metrics) is set in this face.
inline const std::string kNotoNaskhArabic = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
inline const std::string kNotoSansHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
// CFF outlines (cubic curves).
inline const std::string kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

using ScratchFolder = test::TestFolder;

// Big-endian fields of an sfnt (TrueType/OpenType) file, located through its
// table directory.
class SfntFile {
public:
    explicit SfntFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        const uint16_t count = U16(4);
        for (uint16_t i = 0; i < count; ++i) {
            const size_t entry = 12 + 16 * size_t(i);
            std::string tag(reinterpret_cast<const char*>(&bytes_[entry]), 4);
            tables_[tag] = U32(entry + 8);
        }
    }

    bool HasTable(const std::string& tag) const { return tables_.count(tag) != 0; }
    size_t TableOffset(const std::string& tag) const { return tables_.at(tag); }

    uint16_t U16(size_t at) const { return uint16_t(bytes_.at(at) << 8 | bytes_.at(at + 1)); }
    int16_t S16(size_t at) const { return int16_t(U16(at)); }
    uint32_t U32(size_t at) const { return uint32_t(U16(at)) << 16 | U16(at + 2); }
    void SetU16(size_t at, uint16_t value) {
        bytes_.at(at) = uint8_t(value >> 8);
        bytes_.at(at + 1) = uint8_t(value);
    }

    // Named fields used by the metrics tests.
    int UnitsPerEm() const { return U16(TableOffset("head") + 18); }
    int HheaAscender() const { return S16(TableOffset("hhea") + 4); }
    int HheaDescender() const { return S16(TableOffset("hhea") + 6); }
    int HheaLineGap() const { return S16(TableOffset("hhea") + 8); }
    size_t FsSelectionOffset() const { return TableOffset("OS/2") + 62; }
    bool UsesTypoMetrics() const { return (U16(FsSelectionOffset()) & 0x80) != 0; }
    int TypoAscender() const { return S16(TableOffset("OS/2") + 68); }
    int TypoDescender() const { return S16(TableOffset("OS/2") + 70); }
    int TypoLineGap() const { return S16(TableOffset("OS/2") + 72); }
    size_t UnderlinePositionOffset() const { return TableOffset("post") + 8; }
    int UnderlinePosition() const { return S16(UnderlinePositionOffset()); }
    int UnderlineThickness() const { return S16(UnderlinePositionOffset() + 2); }
    int32_t ItalicAngle() const { return int32_t(U32(TableOffset("post") + 4)); }

    // TrueType outlines: the glyph's contour count and bounding box from its
    // glyf header; nullopt for a glyph without outline data.
    struct GlyphHeader {
        int contours;
        int xMin, yMin, xMax, yMax;
    };
    std::optional<GlyphHeader> GlyphHeaderOf(int glyph) const {
        const bool longOffsets = S16(TableOffset("head") + 50) != 0;
        const size_t loca = TableOffset("loca");
        const size_t start = longOffsets ? U32(loca + 4 * size_t(glyph)) : 2 * size_t(U16(loca + 2 * size_t(glyph)));
        const size_t end =
            longOffsets ? U32(loca + 4 * size_t(glyph + 1)) : 2 * size_t(U16(loca + 2 * size_t(glyph + 1)));
        if (start == end) {
            return std::nullopt;
        }
        const size_t at = TableOffset("glyf") + start;
        return GlyphHeader{S16(at), S16(at + 2), S16(at + 4), S16(at + 6), S16(at + 8)};
    }
    int AdvanceWidth(int glyph) const {
        const int metricsCount = U16(TableOffset("hhea") + 34);
        const int index = glyph < metricsCount ? glyph : metricsCount - 1;
        return U16(TableOffset("hmtx") + 4 * size_t(index));
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::map<std::string, size_t> tables_;
};

}  // namespace zavra::fonttest

namespace zavra::fonttest {

using test::LogCapture;

// The line LogCapture records for a message of the font code at a level
// ("INFO", "ERROR").
inline std::string CoreLine(const std::string& level, const std::string& message) {
    return level + "|zavra_log:core|" + message;
}

inline bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A font manager over a scratch folder that fonts are copied into.
class ScratchFontsTest : public ::testing::Test {
protected:
    void SetUp() override { manager_.SetFontDirectory(scratch_.Path()); }

    // Copies one of Debian's fonts in under `name` (behind the font file
    // marker when `marked`) and registers it as the face (name, 0).
    FontFaceId Register(const std::string& name, const std::string& debianFont, const std::string& sourceName = "",
                        bool marked = false) {
        std::vector<uint8_t> bytes = ReadBytes(debianFont);
        if (marked) {
            bytes.insert(bytes.begin(), text::kFontFileMarker.begin(), text::kFontFileMarker.end());
        }
        WriteBytes(scratch_ / name, bytes);
        const FontFaceId face(name, 0);
        manager_.SetFontSource(name, face, sourceName);
        return face;
    }

    ScratchFolder scratch_;
    FreetypeFontManager manager_;
};

}  // namespace zavra::fonttest
