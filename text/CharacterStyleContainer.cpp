/*
 * Implements a partial style whose property values count only where the matching element of `has`
 * is set. Merging picks values property by property, while hashing and equality both look past the
 * values of unset properties, so two styles that compare equal also hash equally. The hash is
 * computed on first request and kept in the object, so code that changes a property must reset it.
 * The two shared constants are built on first use, the empty one from a copy of the default one.
 */
#include "text/CharacterStyleContainer.h"

#include <cstring>

namespace zavra {

namespace {

// The shifted seed makes the result depend on order, so callers must feed values in a fixed
// sequence. Unsigned overflow simply wraps.
uint64_t Combine(uint64_t seed, uint64_t v)
{
    return seed ^ (v + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

uint64_t SizeBits(float size)
{
    if (size == 0.0f)
        return 0; // +0 and -0 compare equal, so they must hash equally
    uint32_t bits;
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &size, sizeof bits);
    return bits;
}

uint64_t HasBits(const std::vector<bool>& has)
{
    // Property i becomes bit i: with only family (1) and size (2) set, the result is 2 + 4 = 6.
    uint64_t bits = 0;
    for (size_t i = 0; i < has.size() && i < kStylePropertyCount; ++i)
        if (has[i])
            bits |= uint64_t(1) << i;
    return bits;
}

// The default style's values with every property set.
CharacterStyleContainer DefaultValues()
{
    CharacterStyleContainer s;
    s.has.assign(kStylePropertyCount, true);
    return s;
}

CharacterStyleContainer MakeDefault()
{
    CharacterStyleContainer s = DefaultValues();
    s.GetHash();
    return s;
}

CharacterStyleContainer MakeEmpty()
{
    // The copy brings the default's cached hash along; Clear drops it, so the GetHash call below
    // computes a new one.
    CharacterStyleContainer s = CharacterStyleContainer::GetDefault();
    s.Clear();
    s.GetHash();
    return s;
}

} // namespace

CharacterStyleContainer::CharacterStyleContainer(uint32_t color_, const FontFaceId& face, bool underline_,
                                                 bool link_, float size_)
    : color(color_), family(face.GetFamily()), style(face.GetStyle()), weight(face.GetWeight()), size(size_),
      underline(underline_), link(link_), has(kStylePropertyCount, true)
{
}

void CharacterStyleContainer::Clear()
{
    // Assigning rather than looping also restores the full length, which the unchecked indexing
    // elsewhere relies on.
    has.assign(kStylePropertyCount, false);
    ResetHash();
}

FontFaceId CharacterStyleContainer::GetFontFaceId() const
{
    return FontFaceId(family, weight, style);
}

void CharacterStyleContainer::SetFontFace(const FontFaceId& face)
{
    family = face.GetFamily();
    weight = face.GetWeight();
    style = face.GetStyle();
    has[kStyleFamily] = true;
    has[kStyleWeight] = true;
    has[kStyleStyle] = true;
    ResetHash();
}

CharacterStyleContainer CharacterStyleContainer::Merge(const CharacterStyleContainer& over,
                                                       const CharacterStyleContainer& under)
{
    const auto pick = [&](CharacterStyleProperty p) -> const CharacterStyleContainer& {
        return over.has[p] ? over : under;
    };
    const FontFaceId face(pick(kStyleFamily).family, pick(kStyleWeight).weight, pick(kStyleStyle).style);
    CharacterStyleContainer r(pick(kStyleColor).color, face, pick(kStyleUnderline).underline, pick(kStyleLink).link,
                              pick(kStyleSize).size);
    // The constructor marked every property as set. Here a property set in neither input becomes
    // unset again, though it keeps the value taken from `under`.
    for (int i = 0; i < kStylePropertyCount; ++i)
        r.has[i] = over.has[i] || under.has[i];
    return r;
}

uint64_t CharacterStyleContainer::GetHash() const
{
    if (hash != 0)
        return hash;
    // The values of Merge(*this, DefaultValues()), read property by property:
    // hashing makes no style (a style is hashed each time the pool is asked
    // for one, once per styled run of a text read).
    static const CharacterStyleContainer defaults;
    const auto pick = [this](CharacterStyleProperty p) -> const CharacterStyleContainer& {
        return has[p] ? *this : defaults;
    };
    const CharacterStyleContainer& s = pick(kStyleSize);
    const CharacterStyleContainer& u = pick(kStyleUnderline);
    const CharacterStyleContainer& l = pick(kStyleLink);
    uint64_t seed = std::hash<FontFaceId>()(MergedFontFaceId(*this, defaults));
    seed = Combine(seed, SizeBits(s.size));
    seed = Combine(seed, pick(kStyleColor).color);
    // Packs both flags into 0 to 3: link alone gives 2, underline alone 1.
    seed = Combine(seed, 2u * (l.link ? 1u : 0u) + (u.underline ? 1u : 0u));
    // Separates a property set to its default value from an unset one: size 24 set and size unset
    // resolve alike, but their bits are 4 and 0.
    seed = Combine(seed, HasBits(has));
    hash = seed;
    return seed;
}

FontFaceId CharacterStyleContainer::MergedFontFaceId(const CharacterStyleContainer& over,
                                                     const CharacterStyleContainer& under)
{
    const auto pick = [&](CharacterStyleProperty p) -> const CharacterStyleContainer& {
        return over.has[p] ? over : under;
    };
    return FontFaceId(pick(kStyleFamily).family, pick(kStyleWeight).weight, pick(kStyleStyle).style);
}

bool CharacterStyleContainer::operator==(const CharacterStyleContainer& o) const
{
    if (has != o.has)
        return false;
    // With the vectors known to be equal, testing this side's flags is enough; a property beyond
    // the vector's length counts as unset.
    const auto set = [this](CharacterStyleProperty p) { return p < static_cast<int>(has.size()) && has[p]; };
    if (set(kStyleColor) && color != o.color)
        return false;
    if (set(kStyleFamily) && family != o.family)
        return false;
    if (set(kStyleWeight) && weight != o.weight)
        return false;
    if (set(kStyleStyle) && style != o.style)
        return false;
    if (set(kStyleSize) && !(size == o.size))
        return false;
    if (set(kStyleUnderline) && underline != o.underline)
        return false;
    if (set(kStyleLink) && link != o.link)
        return false;
    return true;
}

const CharacterStyleContainer& CharacterStyleContainer::GetDefault()
{
    // Hashes are filled in here, before any thread can see the constants.
    static const CharacterStyleContainer style = MakeDefault();
    return style;
}

const CharacterStyleContainer& CharacterStyleContainer::GetEmpty()
{
    static const CharacterStyleContainer style = MakeEmpty();
    return style;
}

} // namespace zavra
