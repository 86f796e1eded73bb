/*
 * Works out the time left for job completions in a display period, zeroes the per-frame counters
 * and adds frame intervals to the running figures.
 */
#include "render/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zavra::render {

double CompletionBudgetMs(double elapsedMs) {
    // 5 ms elapsed gives a boundary of 16.92, truncated to 16, so 11 ms remain; 16.5 ms gives
    // -0.5. Zero elapsed puts the boundary at zero too, so the budget is 0 and not a whole period.
    const double boundary = std::ceil(elapsedMs / kFramePeriodMs) * kFramePeriodMs;
    return static_cast<double>(static_cast<int>(boundary)) - elapsedMs;
}

void FrameStats::ResetFrameCounters() {
    visibleEntities = visibleCanvas = visibleImages = visibleTexts = visibleSWFs = visibleXVGs = 0;
    culledByTree = culledBySize = culledByAlpha = 0;
    entityShapes = vectorGlyphs = bitmapGlyphs = imageTiles = 0;
    imagesNotLoaded = missingImageLevels = missingTileTextures = 0;
    std::memset(imageLevelLatency, 0, sizeof(imageLevelLatency));
    missingShapeLevels = 0;
    movedCameraReplays = 0;
    movedCameraPartReplays = 0;
    movedCameraPlacedTexts = 0;
}

void FrameStats::AddInterval(double intervalMs) {
    frames += 1;
    const bool slow = intervalMs > kFramePeriodMs;
    if (slow) {
        slowFrames += 1;
        sumOvershootMs += intervalMs - kFramePeriodMs;
    }
    sumFrameIntervalMs += intervalMs;
    maxFrameIntervalMs = std::max(maxFrameIntervalMs, intervalMs);
    minFrameIntervalMs = std::min(minFrameIntervalMs, intervalMs);
}

}  // namespace zavra::render
