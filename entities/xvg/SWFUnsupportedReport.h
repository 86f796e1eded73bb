#pragma once
// What the SWF loader met that the converted form cannot show faithfully:
// one bit per tag code 0 to 93 that the file holds, and feature bits for
// record fields, damaged data and limits the loader had to apply. The
// converted-SWF entity draws the converted content only when the report
// names no unsupported tag and no feature (SWFLoader::LogUnsupported).
// A plain value, filled on the loader's thread.

#include <bitset>
#include <cstdint>
#include <string>

namespace zavra::xvg {

inline constexpr int32_t kSWFTagCodeCount = 94;

enum SWFUnsupportedFeature : uint16_t {
    kFeaturePlaceObjectClipDepth = 1 << 0,
    kFeaturePlaceObjectBlend = 1 << 1,
    kFeaturePlaceObjectFilters = 1 << 2,
    kFeatureLineStyleStartEndCaps = 1 << 3,
    kFeatureLineStyleNonScalingStrokes = 1 << 4,
    kFeatureLineStyleAlignToGrid = 1 << 5,
    kFeatureFillStyleBitmapFill = 1 << 6,
    kFeatureDefineSpriteUnsupportedTag = 1 << 7,
    // Limits and damage: the content is incomplete or would draw wrongly.
    kFeatureDamagedBitmapAlpha = 1 << 8,
    kFeatureOversizedBitmap = 1 << 9,
    kFeatureRecursiveSprite = 1 << 10,
    kFeatureTooManyPlacements = 1 << 11,
    kFeatureTooManyEdges = 1 << 12,
};
inline constexpr int32_t kSWFFeatureCount = 13;

struct SWFUnsupportedReport {
    std::bitset<kSWFTagCodeCount> tags;
    uint16_t features = 0;

    // The names of the codes set in `tags`, ascending, each followed by "\n".
    static std::string ToString(const std::bitset<kSWFTagCodeCount>& tags);
};

// The name of a tag code below kSWFTagCodeCount ("?" for unassigned codes),
// and of a feature bit below kSWFFeatureCount.
const char* SWFTagName(int32_t code);
const char* SWFFeatureName(int32_t bit);
// Codes the loader neither converts nor may ignore.
const std::bitset<kSWFTagCodeCount>& SWFUnsupportedTags();

}  // namespace zavra::xvg
