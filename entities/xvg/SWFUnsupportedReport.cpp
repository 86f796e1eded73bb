/*
 * Names tag codes and feature bits for logging, and decides which tag codes count as unsupported.
 * Everything rests on constant tables indexed by code or bit number, plus two lists of accepted
 * codes. The unsupported set is whatever those lists leave out, so a code nobody classified is
 * reported rather than silently passed over.
 */
#include "entities/xvg/SWFUnsupportedReport.h"

#include <initializer_list>

namespace zavra::xvg {

namespace {

// The position is the tag code, so each "?" holds a place: without the one at 27, REMOVEOBJECT2
// would no longer sit at 28. A list one name short would still compile and leave a null pointer at
// code 93.
const char* const kTagNames[kSWFTagCodeCount] = {
    "END", "SHOWFRAME", "DEFINESHAPE", "FREECHARACTER", "PLACEOBJECT", "REMOVEOBJECT", "DEFINEBITS",
    "DEFINEBUTTON", "JPEGTABLES", "SETBACKGROUNDCOLOR", "DEFINEFONT", "DEFINETEXT", "DOACTION", "DEFINEFONTINFO",
    "DEFINESOUND", "STARTSOUND", "STOPSOUND", "DEFINEBUTTONSOUND", "SOUNDSTREAMHEAD", "SOUNDSTREAMBLOCK",
    "DEFINEBITSLOSSLESS", "DEFINEBITSJPEG2", "DEFINESHAPE2", "DEFINEBUTTONCXFORM", "PROTECT", "PATHSAREPOSTSCRIPT",
    "PLACEOBJECT2", "?", "REMOVEOBJECT2", "SYNCFRAME", "?", "FREEALL", "DEFINESHAPE3", "DEFINETEXT2",
    "DEFINEBUTTON2", "DEFINEBITSJPEG3", "DEFINEBITSLOSSLESS2", "DEFINEEDITTEXT", "DEFINEVIDEO", "DEFINESPRITE",
    "NAMECHARACTER", "SERIALNUMBER", "DEFINETEXTFORMAT", "FRAMELABEL", "DEFINEBEHAVIOR", "SOUNDSTREAMHEAD2",
    "DEFINEMORPHSHAPE", "FRAMETAG", "DEFINEFONT2", "GENCOMMAND", "DEFINECOMMANDOBJ", "CHARACTERSET", "FONTREF",
    "DEFINEFUNCTION", "PLACEFUNCTION", "GENTAGOBJECT", "EXPORTASSETS", "IMPORTASSETS", "ENABLEDEBUGGER",
    "DOINITACTION", "DEFINEVIDEOSTREAM", "VIDEOFRAME", "DEFINEFONTINFO2", "DEBUGID", "ENABLEDEBUGGER2",
    "SCRIPTLIMITS", "SETTABINDEX", "?", "?", "FILEATTRIBUTES", "PLACEOBJECT3", "IMPORTASSETS2", "?",
    "DEFINEFONTALIGNZONES", "CSMTEXTSETTINGS", "DEFINEFONT3", "SYMBOLCLASS", "METADATA", "DEFINESCALINGGRID", "?",
    "?", "?", "DOABC", "DEFINESHAPE4", "DEFINEMORPHSHAPE2", "?", "DEFINESCENEANDFRAMELABELDATA",
    "DEFINEBINARYDATA", "DEFINEFONTNAME", "STARTSOUND2", "DEFINEBITSJPEG4", "DEFINEFONT4", "?", "ENABLETELEMETRY",
};

// Entry n names the feature bit 1 << n, so the order must follow SWFUnsupportedFeature.
const char* const kFeatureNames[kSWFFeatureCount] = {
    "HAS_PLACEOBJECT_CLIP_DEPTH",
    "HAS_PLACEOBJECT_BLEND",
    "HAS_PLACEOBJECT_FILTERS",
    "HAS_LINESTYLE_START_END_CAPS",
    "HAS_LINESTYLE_NON_SCALING_STROKES",
    "HAS_LINESTYLE_ALIGN_TO_GRID",
    "HAS_FILLSTYLE_BITMAP_FILL",
    "HAS_DEFINESPRITE_UNSUPPORTED_TAG",
    "HAS_DAMAGED_BITMAP_ALPHA",
    "HAS_OVERSIZED_BITMAP",
    "HAS_RECURSIVE_SPRITE",
    "HAS_TOO_MANY_PLACEMENTS",
    "HAS_TOO_MANY_EDGES",
};

// Tags the loader converts, and tags it may pass over without losing
// anything a still frame shows.
constexpr std::initializer_list<int> kConverted = {0,  1,  2,  4,  5,  6,  8,  10, 11, 20, 21, 22,
                                                   26, 28, 32, 33, 35, 36, 39, 48, 70, 75, 83};
// A code belongs here only if skipping it leaves the still frame unchanged. Codes in neither list,
// such as 46 (DEFINEMORPHSHAPE), count as unsupported.
constexpr std::initializer_list<int> kIgnored = {9,  12, 14, 15, 17, 18, 19, 24, 25, 40, 43, 45, 56, 57, 58,
                                                 59, 64, 65, 66, 69, 71, 74, 76, 77, 82, 86, 87, 89, 93};

}  // namespace

const char* SWFTagName(int32_t code) {
    return code >= 0 && code < kSWFTagCodeCount ? kTagNames[code] : "?";
}

// Takes the bit's number, not its mask: kFeatureRecursiveSprite is 10 here, while its mask value
// 1024 would give "?".
const char* SWFFeatureName(int32_t bit) {
    return bit >= 0 && bit < kSWFFeatureCount ? kFeatureNames[bit] : "?";
}

const std::bitset<kSWFTagCodeCount>& SWFUnsupportedTags() {
    // Built on the first call and reused; C++ makes this initialisation safe across threads. A
    // listed code of 94 or more would make set() throw.
    static const std::bitset<kSWFTagCodeCount> unsupported = [] {
        std::bitset<kSWFTagCodeCount> handled;
        for (int code : kConverted) handled.set(static_cast<size_t>(code));
        for (int code : kIgnored) handled.set(static_cast<size_t>(code));
        // The complement also marks unassigned codes such as 27.
        return ~handled;
    }();
    return unsupported;
}

// Does no filtering of its own: a caller that wants just the unsupported names must first
// intersect `tags` with SWFUnsupportedTags(). An empty set gives an empty string.
std::string SWFUnsupportedReport::ToString(const std::bitset<kSWFTagCodeCount>& tags) {
    std::string text;
    for (int32_t code = 0; code < kSWFTagCodeCount; ++code)
        if (tags.test(static_cast<size_t>(code))) text += std::string(SWFTagName(code)) + "\n";
    return text;
}

}  // namespace zavra::xvg
