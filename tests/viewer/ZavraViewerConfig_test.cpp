// The viewer's settings: each key with its default, the reader rules by
// type, repeated loads, and the refusal of flight speeds that would stop or
// reverse flights.
#include "viewer/ZavraViewerConfig.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <string>

#include "foundation/Config.h"
#include "tests/foundation/LogCapture.h"

namespace zavra {
namespace zavra_viewer_config_test {

// Returns a value, so it can only use EXPECT: a gtest ASSERT needs a void function. If the text
// does not parse, the failure prints it and the caller goes on with whatever ended up in the
// value.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(ParseConfig(value, text)) << text;
    return value;
}

// Every setting: its key, its default, a value of its type in JSON text, and
// what that value reads as (all as double so one table serves all types).
struct Setting {
    const char* key;
    // Bools arrive here as 0 or 1 and floats widen to double, which is exact, so the comparisons
    // can use plain equality.
    std::function<double(const ZavraViewerConfig&)> get;
    double defaultValue;
    const char* json;
    double loaded;
};

// Float settings need expected values that are floats too. 0.25 or 2.5 are exact in binary, but
// 0.05, 0.9 and 0.8 are not: 0.8f widened to double differs from the double 0.8, hence the casts
// on those rows.
const Setting kSettings[] = {
    {"viewer.camera.pan.spring_factor", [](const auto& c) { return c.panSpringFactor; }, 0.5, "0.25", 0.25},
    {"viewer.camera.rotate.snap_threshold", [](const auto& c) { return c.rotateSnapThreshold; }, 1.0, "2.5", 2.5},
    {"viewer.camera.zoom.min_spring_factor", [](const auto& c) { return c.zoomMinSpringFactor; }, 1.0, "0.75", 0.75},
    {"viewer.camera.zoom.max_spring_factor", [](const auto& c) { return c.zoomMaxSpringFactor; }, 1.0, "3", 3.0},
    {"viewer.gestures.drag.minimum_distance", [](const auto& c) { return c.dragMinimumDistance; }, 15, "20", 20},
    {"viewer.gestures.rotate.minimum_angle", [](const auto& c) { return c.rotateMinimumAngle; }, 10.0, "12.5", 12.5},
    {"viewer.gestures.pinch.minimum_distance", [](const auto& c) { return c.pinchMinimumDistance; },
     static_cast<double>(0.05f), "0.5", 0.5},
    {"viewer.assets.disable_download", [](const auto& c) { return c.disableDownload; }, 0, "true", 1},
    {"viewer.assets.disable_video_download", [](const auto& c) { return c.disableVideoDownload; }, 0, "true", 1},
    {"viewer.animation.fade_in_duration", [](const auto& c) { return c.fadeInDuration; }, 300.0, "150", 150.0},
    {"viewer.animation.fade_out_duration", [](const auto& c) { return c.fadeOutDuration; }, 1.0, "250.5", 250.5},
    {"viewer.navigation.fly_to_speed", [](const auto& c) { return c.flyToSpeed; }, 1.0, "2", 2.0},
    {"viewer.navigation.path_step_speed", [](const auto& c) { return c.pathStepSpeed; }, 1.0, "0.5", 0.5},
    {"viewer.navigation.fly_on_single_tap", [](const auto& c) { return c.flyOnSingleTap; }, 0, "true", 1},
    {"viewer.navigation.core.overview_zoom", [](const auto& c) { return c.coreOverviewZoom; },
     static_cast<double>(0.9f), "0.8", static_cast<double>(0.8f)},
};

TEST(ZavraViewerConfig, EveryKeyHasItsDefaultAndReadsItsValue) {
    // Adding or removing a row means changing this count as well, so a row cannot vanish
    // unnoticed.
    ASSERT_EQ(std::size(kSettings), 15u);
    ZavraViewerConfig defaults;
    // Loading an empty object, rather than skipping Load, also shows that a load naming no key
    // leaves the defaults alone.
    defaults.Load(Parse("{}"));
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.get(defaults), s.defaultValue);
        ZavraViewerConfig config;
        // Builds a flat object such as {"viewer.camera.pan.spring_factor": 0.25}: the dots belong
        // to one member name and do not describe nesting.
        config.Load(Parse(std::string("{\"") + s.key + "\": " + s.json + "}"));
        EXPECT_EQ(s.get(config), s.loaded);
        // Only that key changed.
        for (const Setting& other : kSettings) {
            // Rows are told apart by address, which works because both loops walk the same array
            // by reference.
            if (&other != &s) {
                EXPECT_EQ(other.get(config), other.defaultValue) << other.key;
            }
        }
    }
}

// The integer setting takes 20 and true (as 1) but not 20.0, 15.5 or "20". The bool setting takes
// neither "true" nor 1. Float settings take the integer 2, and false as 0. A refused value, a null
// or a nested object leaves the default, so the expected number in those rows is the default
// itself: 15, 0 or 0.5.
TEST(ZavraViewerConfig, ReadersTakeOnlyTheirTypes) {
    struct Case {
        const char* json;
        std::function<double(const ZavraViewerConfig&)> get;
        double expected;
    };
    const auto drag = [](const ZavraViewerConfig& c) { return c.dragMinimumDistance; };
    const auto download = [](const ZavraViewerConfig& c) { return c.disableDownload; };
    const auto fly = [](const ZavraViewerConfig& c) { return c.flyToSpeed; };
    const auto pan = [](const ZavraViewerConfig& c) { return c.panSpringFactor; };
    const Case cases[] = {
        {R"({"viewer.gestures.drag.minimum_distance": 20})", drag, 20},
        {R"({"viewer.gestures.drag.minimum_distance": 20.0})", drag, 15},
        {R"({"viewer.gestures.drag.minimum_distance": 15.5})", drag, 15},
        {R"({"viewer.gestures.drag.minimum_distance": true})", drag, 1},
        {R"({"viewer.gestures.drag.minimum_distance": "20"})", drag, 15},
        {R"({"viewer.assets.disable_download": "true"})", download, 0},
        {R"({"viewer.assets.disable_download": 1})", download, 0},
        {R"({"viewer.navigation.fly_to_speed": 2})", fly, 2.0},
        {R"({"viewer.camera.pan.spring_factor": false})", pan, 0.0},
        {R"({"viewer.camera.pan.spring_factor": null})", pan, 0.5},
        {R"({"viewer": {"camera": {"pan": {"spring_factor": 0.1}}}})", pan, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ZavraViewerConfig config;
        config.Load(Parse(c.json));
        EXPECT_EQ(c.get(config), c.expected);
    }
}

// The first load sets speed 2 and fade-in 100. The second names just the fade-in, so 100 becomes
// 50 while the speed stays 2 instead of falling back to its default of 1.
TEST(ZavraViewerConfig, SecondLoadKeepsWhatItDoesNotName) {
    ZavraViewerConfig config;
    config.Load(Parse(R"({"viewer.navigation.fly_to_speed": 2, "viewer.animation.fade_in_duration": 100})"));
    config.Load(Parse(R"({"viewer.animation.fade_in_duration": 50})"));
    EXPECT_EQ(config.flyToSpeed, 2.0f);
    EXPECT_EQ(config.fadeInDuration, 50.0f);
}

TEST(ZavraViewerConfig, SpeedsThatWouldStopOrReverseFlightsAreRefusedWithAWarning) {
    struct Case {
        const char* value;
        // The number as the warning prints it, after conversion to float: 1e39 shows as inf, and
        // -0.0 keeps its sign as -0.
        const char* shown;
    };
    // 1e39 is finite in JSON but infinite as a float setting.
    const Case cases[] = {{"0", "0"}, {"-1.5", "-1.5"}, {"1e39", "inf"}, {"-0.0", "-0"}};
    for (const char* key : {"viewer.navigation.fly_to_speed", "viewer.navigation.path_step_speed"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + " = " + c.value);
            // A new capture for each value keeps the warning of an earlier one from satisfying the
            // check below.
            test::LogCapture log;
            ZavraViewerConfig config;
            // Loading 3 first separates keeping the earlier value from resetting to the default,
            // which is 1.
            config.Load(Parse(std::string("{\"") + key + "\": 3}"));
            config.Load(Parse(std::string("{\"") + key + "\": " + c.value + "}"));
            // The sum serves both keys: the one under test holds 3 and the other its default 1, so
            // it is 4 either way. Had the refused value reset the setting to its default, the sum
            // would be 2.
            EXPECT_EQ(config.flyToSpeed + config.pathStepSpeed, 4.0f) << "the earlier 3 is kept";
            EXPECT_TRUE(log.Contains(std::string("WARN|zavra_log:core|ZavraViewerConfig::Load: \"") + key +
                                     "\" must be a positive finite number, not " + c.shown + "; keeping 3"))
                << (log.Lines().empty() ? "no log line" : log.Lines().front());
        }
    }
}

TEST(ZavraViewerConfig, ReadersOfTheServiceSeeAChangedEngineConfiguration) {
    // The engine's configuration: the file, then inline JSON merged over it.
    Json::Value engineConfig = Parse(R"({"viewer.navigation.path_step_speed": 2, "engine.other": 1})");
    auto config = std::make_shared<ZavraViewerConfig>();
    config->Load(engineConfig);
    // The lambda holds its own shared_ptr, so the registered service keeps this object alive until
    // another provider is registered.
    ZavraViewerConfig::Register([config] { return config; });
    ASSERT_NE(ZavraViewerConfig::Get(), nullptr);
    EXPECT_EQ(ZavraViewerConfig::Get().get(), config.get());
    EXPECT_EQ(ZavraViewerConfig::Get()->pathStepSpeed, 2.0f);

    // The merge changes engineConfig in place: path_step_speed goes from 2 to 0.25 and
    // fly_on_single_tap is added, while keys it does not name stay.
    ASSERT_TRUE(MergeConfigJson(engineConfig, R"({"viewer.navigation.fly_on_single_tap": true,
                                                  "viewer.navigation.path_step_speed": 0.25})"));
    // Loads into the object that is already registered instead of replacing it, so whoever got it
    // from Get() earlier sees the new values too.
    config->Load(engineConfig);
    EXPECT_TRUE(ZavraViewerConfig::Get()->flyOnSingleTap);
    EXPECT_EQ(ZavraViewerConfig::Get()->pathStepSpeed, 0.25f);
    EXPECT_EQ(ZavraViewerConfig::Get()->flyToSpeed, 1.0f);
    // Later tests in the same process read the defaults again.
    ZavraViewerConfig::Register([] { return std::shared_ptr<ZavraViewerConfig>(); });
}

}  // namespace zavra_viewer_config_test
}  // namespace zavra
