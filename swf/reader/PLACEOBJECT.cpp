/*
 * Decodes the body of a display-list placement in its three tag forms. Parse picks the layout from
 * the tag code, which ReadTag has set beforehand. The oldest layout is fixed but for its tail; the
 * other two share one routine, where flag bits decide which fields are read. Absent fields keep
 * their defaults, so only `flags` tells a stored zero from a missing value.
 */
#include "swf/reader/PLACEOBJECT.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

int PLACEOBJECT::Parse(Stream* body) {
    switch (code) {
        case 4:
            version = 1;
            ParseVersion1(*body);
            return 0;
        case 26:
            version = 2;
            ParseVersion2Or3(*body);
            return 0;
        case 70:
            version = 3;
            ParseVersion2Or3(*body);
            return 0;
        default:
            return 1;
    }
}

void PLACEOBJECT::ParseVersion1(Stream& body) {
    // This layout has no flag bytes, so the bits are set here and `flags` can be tested alike for
    // all three versions.
    flags = HasCharacter | HasMatrix;
    characterId = body.ReadUI16();
    depth = body.ReadUI16();
    matrix = ReadMatrix(body);
    // The colour transform is optional: it is there when bytes are left.
    if (body.Tell() < End()) {
        flags |= HasColorTransform;
        colorTransform = ReadCXFORM(body, false);
    }
}

void PLACEOBJECT::ParseVersion2Or3(Stream& body) {
    // The file's flag byte, most significant bit first, fills our bits from
    // the lowest up.
    static constexpr Flag kFirstByte[8] = {HasClipActions, HasClipDepth, HasName, HasRatio,
                                           HasColorTransform, HasMatrix, HasCharacter, Move};
    static constexpr Flag kSecondByte[7] = {OpaqueBackground, HasVisible, HasImage, HasClassName,
                                            HasCacheAsBitmap, HasBlendMode, HasFilterList};
    body.Align();
    // A byte of 0x26 sets HasName, HasMatrix and HasCharacter, which makes `flags` 0x64.
    for (Flag flag : kFirstByte)
        if (body.ReadUB(1)) flags |= flag;
    if (version == 3) {
        body.ReadUB(1);  // reserved
        for (Flag flag : kSecondByte)
            if (body.ReadUB(1)) flags |= flag;
    }
    // The fields carry no markers of their own: they must be read in this order, or every later
    // one shifts.
    depth = body.ReadUI16();
    if (flags & HasClassName) className = body.ReadString(0);
    if (flags & HasCharacter) characterId = body.ReadUI16();
    if (flags & HasMatrix) matrix = ReadMatrix(body);
    if (flags & HasColorTransform) colorTransform = ReadCXFORM(body, true);
    if (flags & HasRatio) ratio = body.ReadUI16();
    if (flags & HasName) name = body.ReadString(0);
    if (flags & HasClipDepth) clipDepth = body.ReadUI16();
    if (flags & HasFilterList) filters = ReadFilterList(body);
    if (flags & HasBlendMode) blendMode = body.ReadUI8();
    if (flags & HasCacheAsBitmap) bitmapCache = body.ReadUI8();
    // One flag covers both the visibility byte and the background colour.
    if (flags & HasVisible) {
        visible = body.ReadUI8();
        backgroundColor = ReadRGBA(body);
    }
}

}  // namespace xvg::swf
