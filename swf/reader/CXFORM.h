#pragma once

#include <cstdint>

namespace xvg {
class Stream;
}

namespace xvg::swf {

// A colour transform as read: raw 8.8 multiply terms (256 is 1.0) and raw
// add terms, red, green, blue, alpha. The terms mean something only when
// their flag is set.
class CXFORM {
public:
    virtual ~CXFORM() = default;

    // Terms start at the raw value 1 (not 256); they are replaced only by a
    // record that carries them.
    int16_t multTerms[4] = {1, 1, 1, 1};
    int16_t addTerms[4] = {0, 0, 0, 0};
    bool hasMultTerms = false;
    bool hasAddTerms = false;
    // True for the with-alpha form (four terms each), false for three.
    bool withAlpha = false;
};

// The with-alpha form of the record; it keeps nothing more.
class CXFORMALPHA : public CXFORM {};

CXFORM ReadCXFORM(Stream& stream, bool withAlpha);

}  // namespace xvg::swf
