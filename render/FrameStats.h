#pragma once
// What the renderer counted in its latest frame and over all frames so far.
// The per-frame counters are zeroed at every frame start and at every
// off-screen render; the interval figures run over the renderer's life.

#include <cstdint>
#include <limits>

namespace zavra::render {

// The display's frame period; frames longer than this are slow, and job
// completions are fitted before the next multiple of it.
inline constexpr double kFramePeriodMs = 16.916666666666668;

// Milliseconds left for job completions in a frame whose work so far took
// `elapsedMs`: the next multiple of the frame period counted from the frame
// start, truncated to whole milliseconds, minus the time used. It is negative
// when the time used lies between the truncated and the exact multiple; the
// job system still runs one completion then.
double CompletionBudgetMs(double elapsedMs);

inline constexpr int32_t kImageLatencySlots = 512;

struct FrameStats {
    double prevFrameEndMs = -1.0;
    double frameIntervalMs = 0.0;
    double frameCpuMs = 0.0;

    // Per-frame part, from visibleEntities to movedCameraPartReplays.
    uint32_t visibleEntities = 0;
    uint32_t visibleCanvas = 0;
    uint32_t visibleImages = 0;
    uint32_t visibleTexts = 0;
    uint32_t visibleSWFs = 0;
    uint32_t visibleXVGs = 0;
    uint32_t culledByTree = 0;
    uint32_t culledBySize = 0;
    uint32_t culledByAlpha = 0;
    uint32_t entityShapes = 0;
    uint32_t vectorGlyphs = 0;
    uint32_t bitmapGlyphs = 0;
    uint32_t imageTiles = 0;
    uint32_t imagesNotLoaded = 0;
    uint32_t missingImageLevels = 0;
    uint32_t missingTileTextures = 0;
    // Per image entity drawn (ordinal modulo 512): frames its wanted level
    // has been missing.
    uint32_t imageLevelLatency[kImageLatencySlots] = {};
    uint32_t missingShapeLevels = 0;
    // Scene renders drawn again from a kept render under a moved camera.
    uint32_t movedCameraReplays = 0;
    // Scene renders that drew the entities a kept render drew from its
    // table under a moved camera, and the others (come into view, at
    // another level) in full.
    uint32_t movedCameraPartReplays = 0;
    // Texts of those renders whose matrices their tables wrote, without
    // reading the texts.
    uint32_t movedCameraPlacedTexts = 0;

    double lastFrameEndMs = 0.0;
    double maxFrameIntervalMs = std::numeric_limits<double>::min();
    double minFrameIntervalMs = std::numeric_limits<double>::max();
    double sumFrameIntervalMs = 0.0;
    double sumOvershootMs = 0.0;
    int32_t slowFrames = 0;
    int32_t frames = 0;
    int32_t pendingLoads = 0;
    int32_t pendingProcessing = 0;
    int32_t pendingJobs = 0;
    int32_t completionsRun = 0;

    // Every picture and shape drawn at the level it wanted.
    bool IsComplete() const {
        return imagesNotLoaded == 0 && missingImageLevels == 0 && missingTileTextures == 0 && missingShapeLevels == 0;
    }
    // Complete, and no job finished work during the frame: the next frame
    // would look the same.
    bool IsIdle() const { return IsComplete() && completionsRun == 0; }

    void ResetFrameCounters();
    // Adds one frame interval to the running figures.
    void AddInterval(double intervalMs);
};

}  // namespace zavra::render
