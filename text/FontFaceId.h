#pragma once

// Names a font face: a family (or font class) plus italic and bold flags.
// Keys the font registry, the FreeType faces and the glyph caches.

#include <cstdint>
#include <functional>
#include <string>

namespace zavra {

class FontFaceId {
public:
    // The numbers are the bit values of the matching flags.
    enum class Weight : uint8_t { Normal = 0, Bold = 2 };
    enum class Style : uint8_t { Normal = 0, Italic = 1 };

    static constexpr uint8_t kItalicFlag = 1;
    static constexpr uint8_t kBoldFlag = 2;

    // The default face: "default", no flags.
    FontFaceId();
    // Keeps the low 8 bits of flags.
    FontFaceId(std::string family, int flags);
    FontFaceId(std::string family, Weight weight, Style style);

    const std::string& GetFamily() const { return family_; }
    void SetFamily(std::string family) { family_ = std::move(family); }
    Weight GetWeight() const { return static_cast<Weight>(flags_ & kBoldFlag); }
    Style GetStyle() const { return static_cast<Style>(flags_ & kItalicFlag); }
    void SetWeight(Weight weight);
    void SetStyle(Style style);
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(int flags) { flags_ = static_cast<uint8_t>(flags & 0xFF); }

    // "family:bold|normal:italic|normal".
    std::string ToString() const;
    // Fields are the maximal runs of characters other than ':'. A text with
    // fewer than three fields gives the default face.
    static FontFaceId FromString(const std::string& text);

    bool operator==(const FontFaceId& o) const { return flags_ == o.flags_ && family_ == o.family_; }
    bool operator!=(const FontFaceId& o) const { return !(*this == o); }

private:
    std::string family_;
    uint8_t flags_ = 0;
};

std::string FontWeightToString(FontFaceId::Weight weight);
std::string FontStyleToString(FontFaceId::Style style);
FontFaceId::Weight FontWeightFromString(const std::string& text);
FontFaceId::Style FontStyleFromString(const std::string& text);

} // namespace zavra

template <>
struct std::hash<zavra::FontFaceId> {
    size_t operator()(const zavra::FontFaceId& id) const noexcept
    {
        return std::hash<std::string>()(id.GetFamily()) ^ (static_cast<size_t>(id.GetFlags()) * 2);
    }
};
