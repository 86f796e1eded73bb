/*
 * Copies viewer settings out of a parsed JSON configuration, one key per setting. Load passes the
 * members by reference, so what they held before serves as the fallback. The two flight speeds
 * take a detour through ReadSpeed, which checks a copy before it touches the member.
 */
#include "viewer/ZavraViewerConfig.h"

#include <cmath>

#include "foundation/Config.h"
#include "foundation/Log.h"

namespace zavra {

namespace {

// A key that matches nothing is not reported, so a misspelling here shows up only as a setting
// that never changes.
constexpr const char* kPanSpringFactor = "viewer.camera.pan.spring_factor";
constexpr const char* kRotateSnapThreshold = "viewer.camera.rotate.snap_threshold";
constexpr const char* kZoomMinSpringFactor = "viewer.camera.zoom.min_spring_factor";
constexpr const char* kZoomMaxSpringFactor = "viewer.camera.zoom.max_spring_factor";
constexpr const char* kDragMinimumDistance = "viewer.gestures.drag.minimum_distance";
constexpr const char* kRotateMinimumAngle = "viewer.gestures.rotate.minimum_angle";
constexpr const char* kPinchMinimumDistance = "viewer.gestures.pinch.minimum_distance";
constexpr const char* kDisableDownload = "viewer.assets.disable_download";
constexpr const char* kDisableVideoDownload = "viewer.assets.disable_video_download";
constexpr const char* kFadeInDuration = "viewer.animation.fade_in_duration";
constexpr const char* kFadeOutDuration = "viewer.animation.fade_out_duration";
constexpr const char* kCoreOverviewZoom = "viewer.navigation.core.overview_zoom";
constexpr const char* kFlyToSpeed = "viewer.navigation.fly_to_speed";
constexpr const char* kPathStepSpeed = "viewer.navigation.path_step_speed";
constexpr const char* kFlyOnSingleTap = "viewer.navigation.fly_on_single_tap";

// Flight durations are divided by the speed: 0 would make a flight endless,
// a negative or non-finite speed would make its time run backwards or vanish.
void ReadSpeed(const Json::Value& config, const char* key, float& setting) {
    // Read into a copy, so that a refused value never reaches the setting.
    float value = setting;
    if (!ReadConfig(config, key, value)) {
        return;
    }
    // Written as !(value > 0) because comparisons with NaN are false, so NaN is refused along with
    // 0 and -1. Positive infinity passes that test and needs the second one.
    if (!(value > 0.0f) || !std::isfinite(value)) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("ZavraViewerConfig::Load: \"%s\" must be a positive finite number, not %g; keeping %g", key,
                         static_cast<double>(value), static_cast<double>(setting)));
        return;
    }
    setting = value;
}

}  // namespace

// The member's type decides which JSON values are taken: 20.5 leaves the integer
// dragMinimumDistance at 15, but would be accepted for a float. Changing a member's type therefore
// changes which configurations work.
void ZavraViewerConfig::Load(const Json::Value& config) {
    ReadConfig(config, kPanSpringFactor, panSpringFactor);
    ReadConfig(config, kRotateSnapThreshold, rotateSnapThreshold);
    ReadConfig(config, kZoomMinSpringFactor, zoomMinSpringFactor);
    ReadConfig(config, kZoomMaxSpringFactor, zoomMaxSpringFactor);
    ReadConfig(config, kDragMinimumDistance, dragMinimumDistance);
    ReadConfig(config, kRotateMinimumAngle, rotateMinimumAngle);
    ReadConfig(config, kPinchMinimumDistance, pinchMinimumDistance);
    ReadConfig(config, kDisableDownload, disableDownload);
    ReadConfig(config, kDisableVideoDownload, disableVideoDownload);
    ReadConfig(config, kFadeInDuration, fadeInDuration);
    ReadConfig(config, kFadeOutDuration, fadeOutDuration);
    ReadConfig(config, kCoreOverviewZoom, coreOverviewZoom);
    // Booleans count as numbers for float settings: true sets the speed to 1, while false becomes
    // 0 and is refused with the warning.
    ReadSpeed(config, kFlyToSpeed, flyToSpeed);
    ReadSpeed(config, kPathStepSpeed, pathStepSpeed);
    ReadConfig(config, kFlyOnSingleTap, flyOnSingleTap);
}

}  // namespace zavra
