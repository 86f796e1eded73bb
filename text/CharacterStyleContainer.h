#pragma once

// A partial character style: seven optional properties. Unset properties
// still hold a value but take no part in equality; hashing resolves them
// from the default style. Whoever writes a property field directly sets its
// element of `has` and calls ResetHash.

#include "text/FontFaceId.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zavra {

enum CharacterStyleProperty : int {
    kStyleColor = 0,
    kStyleFamily = 1,
    kStyleSize = 2,
    kStyleWeight = 3,
    kStyleStyle = 4,
    kStyleUnderline = 5,
    kStyleLink = 6,
    kStylePropertyCount = 7,
};

class CharacterStyleContainer {
public:
    // Cached hash; 0 means not yet computed.
    mutable uint64_t hash = 0;
    // 0xRRGGBBAA.
    uint32_t color = 0;
    std::string family = "default";
    FontFaceId::Style style = FontFaceId::Style::Normal;
    FontFaceId::Weight weight = FontFaceId::Weight::Normal;
    // In the text's units.
    float size = 24.0f;
    bool underline = false;
    // Set by link detection of the text view; never part of the document.
    bool link = false;
    // One element per CharacterStyleProperty.
    std::vector<bool> has = std::vector<bool>(kStylePropertyCount, false);

    // The default style's values, nothing set: equals the empty style.
    CharacterStyleContainer() = default;
    // Every property set.
    CharacterStyleContainer(uint32_t color, const FontFaceId& face, bool underline, bool link, float size);

    bool Has(CharacterStyleProperty p) const { return has[p]; }
    // Marks every property unset; the values stay.
    void Clear();
    FontFaceId GetFontFaceId() const;
    // Sets family, weight and style.
    void SetFontFace(const FontFaceId& face);
    void ResetHash() { hash = 0; }

    // Each property from `over` where it is set there, else from `under`.
    static CharacterStyleContainer Merge(const CharacterStyleContainer& over, const CharacterStyleContainer& under);
    // Merge(over, under).GetFontFaceId() without making the merged style.
    static FontFaceId MergedFontFaceId(const CharacterStyleContainer& over, const CharacterStyleContainer& under);

    uint64_t GetHash() const;

    // Equal `has` vectors and equal values of the set properties.
    bool operator==(const CharacterStyleContainer& o) const;
    bool operator!=(const CharacterStyleContainer& o) const { return !(*this == o); }

    // Every property set: colour 0, "default", normal, size 24, no underline,
    // no link.
    static const CharacterStyleContainer& GetDefault();
    // The default style's values with nothing set.
    static const CharacterStyleContainer& GetEmpty();
};

} // namespace zavra

template <>
struct std::hash<zavra::CharacterStyleContainer> {
    size_t operator()(const zavra::CharacterStyleContainer& s) const { return s.GetHash(); }
};
