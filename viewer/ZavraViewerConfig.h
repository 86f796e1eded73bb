#pragma once
// The viewer's settings: camera springs, gesture thresholds, asset download
// switches, fade durations and flight speeds. The viewer makes one object,
// loads it from the engine's configuration ("zavra-viewer.json", whose members
// are whole dotted keys such as "viewer.camera.pan.spring_factor") and
// registers it as a service; the navigation systems, the canvas interaction
// and the views fetch the service when they need a value.
//
// Threads: loaded while the viewer starts, read on the frame thread.
// Failures: no key is required. A member of a type its setting does not take
// is ignored silently; a flight speed that is not a positive finite number is
// refused with a warning, because it would stop or reverse every flight.

#include <json/json.h>

#include "foundation/Service.h"

namespace zavra {

class ZavraViewerConfig : public Service<ZavraViewerConfig, false> {
public:
    // In member order, with their defaults.
    float panSpringFactor = 0.5f;             // "viewer.camera.pan.spring_factor"
    float rotateSnapThreshold = 1.0f;         // "viewer.camera.rotate.snap_threshold"
    float zoomMinSpringFactor = 1.0f;         // "viewer.camera.zoom.min_spring_factor"
    float zoomMaxSpringFactor = 1.0f;         // "viewer.camera.zoom.max_spring_factor"
    int dragMinimumDistance = 15;             // "viewer.gestures.drag.minimum_distance"
    float rotateMinimumAngle = 10.0f;         // "viewer.gestures.rotate.minimum_angle"
    float pinchMinimumDistance = 0.05f;       // "viewer.gestures.pinch.minimum_distance"
    bool disableDownload = false;             // "viewer.assets.disable_download"
    bool disableVideoDownload = false;        // "viewer.assets.disable_video_download"
    float fadeInDuration = 300.0f;            // "viewer.animation.fade_in_duration", ms
    float fadeOutDuration = 1.0f;             // "viewer.animation.fade_out_duration", ms
    float flyToSpeed = 1.0f;                  // "viewer.navigation.fly_to_speed"
    float pathStepSpeed = 1.0f;               // "viewer.navigation.path_step_speed"
    bool flyOnSingleTap = false;              // "viewer.navigation.fly_on_single_tap"
    float coreOverviewZoom = 0.9f;            // "viewer.navigation.core.overview_zoom"

    // Replaces each setting whose key `config` holds with a value of the
    // setting's type: float settings take integers, reals and booleans (true
    // is 1), int settings integers and booleans, bool settings booleans.
    // Settings whose key is absent or unusable keep their value, so a second
    // Load only changes what it names.
    void Load(const Json::Value& config);
};

}  // namespace zavra
