#pragma once

#include "swf/reader/CXFORM.h"
#include "swf/reader/FILTER.h"
#include "swf/reader/Records.h"
#include "swf/reader/Tag.h"

#include <memory>
#include <string>
#include <vector>

namespace xvg::swf {

// PlaceObject (code 4), PlaceObject2 (26) and PlaceObject3 (70): one
// placement on the display list.
class PLACEOBJECT : public Tag {
public:
    // Bits of `flags`; the order is the reverse of the file's flag bytes.
    enum Flag : uint16_t {
        HasClipActions = 0x0001,
        HasClipDepth = 0x0002,
        HasName = 0x0004,
        HasRatio = 0x0008,
        HasColorTransform = 0x0010,
        HasMatrix = 0x0020,
        HasCharacter = 0x0040,
        Move = 0x0080,
        OpaqueBackground = 0x0100,
        HasVisible = 0x0200,
        HasImage = 0x0400,
        HasClassName = 0x0800,
        HasCacheAsBitmap = 0x1000,
        HasBlendMode = 0x2000,
        HasFilterList = 0x4000,
    };

    // 1 for codes other than 4, 26 and 70 (nothing is read).
    int Parse(Stream* body) override;

    uint8_t version = 0;
    uint16_t characterId = 0;
    uint16_t depth = 0;
    uint16_t flags = 0;
    MATRIX matrix;
    CXFORM colorTransform;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    std::string name;
    std::vector<std::unique_ptr<FILTER>> filters;
    RGBA backgroundColor;
    uint8_t blendMode = 0;
    uint8_t bitmapCache = 0;
    uint8_t visible = 1;
    std::string className;

private:
    void ParseVersion1(Stream& body);
    void ParseVersion2Or3(Stream& body);
};

}  // namespace xvg::swf
