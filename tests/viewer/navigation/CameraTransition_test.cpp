// Camera flights against golden values: flight_oracle.py evaluates the
// published zoom-and-pan formulas (van Wijk and Nuij) and the viewer's
// duration rules in 60-digit decimal arithmetic, independently of the code
// under test, and the flights must agree with it on their kind, duration and
// the camera along the way.
#include "viewer/navigation/CameraTransition.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/LogCapture.h"
#include "tests/viewer/PythonOracle.h"

namespace zavra::viewer {
namespace camera_transition_test {

// One flight for the oracle comparison: free asks for free navigation instead of a path flight,
// and name labels failures. The cameras can override free, as the rows with a small move expect a
// slideshow either way.
struct Flight {
    const char* name;
    Camera c0;
    Camera c1;
    bool free;
    float speed;
};

Camera Cam(double x, double y, float r, double w, double h) { return Camera({x, y}, r, w, h); }

// Every rule of the duration and the kind: the three parts of the base
// duration, the rotation stretch and the short turn, the cap, the speed, the
// slideshow rule, and the moves that only zoom or turn.
const Flight kFlights[] = {
    {"long path, 3000 ms base", Cam(0, 0, 0, 1000, 750), Cam(50000, 20000, 0, 1000, 750), false, 1.0f},
    {"middle path, linear base", Cam(0, 0, 0, 1000, 750), Cam(5000, 0, 0, 1000, 750), false, 1.0f},
    {"short path, 1200 ms base", Cam(0, 0, 0, 1000, 750), Cam(100, 0, 0, 1400, 1050), false, 1.0f},
    {"quarter turn stretches by half", Cam(0, 0, 0, 1000, 750), Cam(5000, 0, 90, 1000, 750), false, 1.0f},
    {"350 to 10 degrees turns through 0", Cam(0, 0, 350, 1000, 750), Cam(4000, 3000, 10, 1000, 750), false, 1.0f},
    {"many turns hit the 5000 ms cap", Cam(0, 0, 0, 1000, 750), Cam(50000, 0, 1000, 1000, 750), false, 2.0f},
    {"zoom in while travelling", Cam(-300, 200, 0, 4000, 3000), Cam(7700, -5800, 0, 500, 375), false, 0.5f},
    {"zoom out while travelling", Cam(0, 0, 20, 300, 200), Cam(-2500, 900, 0, 6000, 4000), true, 1.0f},
    {"free navigation", Cam(0, 0, 0, 1000, 750), Cam(30000, -1000, 0, 1200, 900), true, 1.0f},
    {"small move is a slideshow", Cam(0, 0, 0, 1000, 750), Cam(500, 300, 3, 1100, 825), false, 1.0f},
    {"small free move is a slideshow", Cam(0, 0, 0, 1000, 750), Cam(-900, 0, 0, 800, 600), true, 3.0f},
    {"same centre, only zoom", Cam(10, 20, 0, 1000, 750), Cam(10, 20, 0, 2000, 1500), false, 1.5f},
    {"same centre, only rotation", Cam(10, 20, 0, 1000, 750), Cam(10, 20, 45, 1000, 750), true, 1.0f},
    {"equal cameras", Cam(10, 20, 30, 1000, 750), Cam(10, 20, 30, 1000, 750), false, 1.0f},
};

// Sample points as fractions of the duration; the code is asked at the float
// time nearest each and the oracle at the exact fraction that time is.
const double kFractions[] = {0.0, 0.03, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.99, 1.0};

Json::Value CameraJson(const Camera& c) {
    Json::Value v;
    v["x"] = c.x;
    v["y"] = c.y;
    // A float widens to double without loss, so the oracle starts from exactly the rotation the
    // flight was given.
    v["r"] = static_cast<double>(c.rotation);
    v["w"] = c.width;
    v["h"] = c.height;
    return v;
}

std::string TypeName(TransitionType type) {
    std::ostringstream text;
    text << type;
    return text.str();
}

// Distance on the circle, between 0 and 180: for 350 and 10 the plain difference 340 becomes 20.
// Without the wrap, 359.9999 against 0.0001 would count as almost a full turn.
double AngleDifference(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(CameraTransition, FlightsMatchTheGoldenZoomAndPanPaths) {
    if (!test::HavePython()) GTEST_SKIP() << "/usr/bin/python3 is needed for the golden flights";
    std::vector<std::unique_ptr<CameraTransition>> flights;
    std::vector<std::vector<float>> times;
    Json::Value input(Json::arrayValue);
    // Both loops walk kFlights and kFractions in the same order, which is what ties golden[i] and
    // its samples[k] to flight i at times[i][k]. The cases go to the oracle in a single call.
    for (const Flight& f : kFlights) {
        flights.push_back(CreateEagleTransition(f.c0, f.c1, f.free, f.speed));
        const float duration = flights.back()->GetDuration();
        Json::Value c;
        c["c0"] = CameraJson(f.c0);
        c["c1"] = CameraJson(f.c1);
        c["free"] = f.free;
        c["speed"] = static_cast<double>(f.speed);
        c["fractions"] = Json::Value(Json::arrayValue);
        times.emplace_back();
        for (double fraction : kFractions) {
            // The flight takes float times, and rounding to float moves the sample slightly off
            // the listed fraction. Keeping t and sending t / duration, worked out in double, gives
            // both sides the same instant, so the tolerances need not cover this shift.
            const float t = static_cast<float>(fraction * duration);
            times.back().push_back(t);
            // Equal cameras give a duration of 0, and 0 / 0 would put NaN into the JSON.
            c["fractions"].append(duration > 0.0f ? static_cast<double>(t) / duration : 0.0);
        }
        input.append(c);
    }
    const Json::Value golden = test::RunPythonOracle("tests/viewer/navigation/flight_oracle.py", "flight_oracle", input);
    ASSERT_EQ(golden.size(), std::size(kFlights));

    for (size_t i = 0; i < std::size(kFlights); ++i) {
        const Flight& f = kFlights[i];
        SCOPED_TRACE(f.name);
        const CameraTransition& flight = *flights[i];
        const Json::Value& g = golden[static_cast<int>(i)];
        EXPECT_EQ(TypeName(flight.GetType()), g["type"].asString());
        const double duration = g["duration"].asDouble();
        EXPECT_NEAR(flight.GetDuration(), duration, 2e-6 * duration + 1e-9);
        if (duration == 0.0) {
            EXPECT_EQ(flight.GetCamera(0.0f), f.c0);
            continue;
        }
        // Positions are compared at the scale of the flight.
        const double scale = std::hypot(f.c1.x - f.c0.x, f.c1.y - f.c0.y) + f.c0.width + f.c1.width;
        for (size_t k = 0; k < std::size(kFractions); ++k) {
            SCOPED_TRACE("fraction " + std::to_string(kFractions[k]));
            const Camera got = flight.GetCamera(times[i][k]);
            const Json::Value& want = g["samples"][static_cast<int>(k)];
            // The long path has a scale of about 53852 + 2000 = 55852, so x and y may differ by
            // 5.6e-5 units. A tolerance relative to the coordinate itself would vanish where the
            // path starts at 0.
            EXPECT_NEAR(got.x, want["x"].asDouble(), 1e-9 * scale);
            EXPECT_NEAR(got.y, want["y"].asDouble(), 1e-9 * scale);
            EXPECT_NEAR(got.width, want["w"].asDouble(), 1e-9 * want["w"].asDouble());
            EXPECT_NEAR(got.height, want["h"].asDouble(), 1e-9 * want["h"].asDouble());
            // Rotation is stored as float, so it gets a far wider tolerance than the doubles, and
            // the difference is taken on the circle for the flight from 350 to 10 degrees.
            EXPECT_LT(AngleDifference(got.rotation, want["r"].asDouble()), 1e-3) << got;
        }
    }
}

TEST(CameraTransition, EndsAreExactAndLongFlightsZoomOutOnTheWay) {
    const Camera c0 = Cam(0, 0, 0, 1000, 750);
    const Camera c1 = Cam(60000, 0, 0, 500, 400);
    for (bool free : {false, true}) {
        const auto flight = CreateEagleTransition(c0, c1, free, 1.0f);
        const float d = flight->GetDuration();
        // Exact equality, not nearness: the ends must be the given cameras and not values worked
        // out by the path formulas, which would carry rounding.
        EXPECT_EQ(flight->GetCamera(0.0f), c0);
        EXPECT_EQ(flight->GetCamera(d), c1);  // its own size, not the start's aspect
        EXPECT_EQ(flight->GetCamera(d * 2.0f), c1);
        double widest = 0.0;
        for (int k = 1; k < 20; ++k) widest = std::max(widest, flight->GetCamera(d * k / 20.0f).width);
        // Neither end is wider than 1000, so a width over 10000 in between can come only from
        // zooming out for the 60000 units of travel. The 19 samples leave out the two ends.
        EXPECT_GT(widest, 10 * c0.width);
    }
}

TEST(CameraTransition, EaseFunctionsMeetTheirMarks) {
    const EagleParameters none;
    // Ease takes milliseconds since the start and returns the share of the way covered. It is
    // asked directly with a duration of 1000, so equal default cameras will do.
    const PathEagleTransition path(Camera(), Camera(), 1000.0f, none);
    const FreeNavEagleTransition freeNav(Camera(), Camera(), 1000.0f, none);
    EXPECT_DOUBLE_EQ(path.Ease(0.0), 0.0);
    EXPECT_DOUBLE_EQ(path.Ease(500.0), 0.5);
    EXPECT_DOUBLE_EQ(path.Ease(1000.0), 1.0);
    // Half the way is covered in the first quarter of the time, a slope of 0.002 per ms; the other
    // half takes the remaining 750 ms and slows down.
    EXPECT_DOUBLE_EQ(freeNav.Ease(250.0), 0.5);
    EXPECT_DOUBLE_EQ(freeNav.Ease(1000.0), 1.0);
    // The linear part and the ease-out meet with the same slope.
    const double left = (freeNav.Ease(250.0) - freeNav.Ease(249.0));
    const double right = (freeNav.Ease(251.0) - freeNav.Ease(250.0));
    // The tolerance is half a percent of the 0.002 slope, so a noticeable jump in speed at 250 ms
    // fails.
    EXPECT_NEAR(left, right, 1e-5);
}

TEST(CameraTransition, TypeTextForms) {
    EXPECT_EQ(TypeName(TransitionType::Slideshow), "Slideshow");
    EXPECT_EQ(TypeName(TransitionType::PathEagle), "PathEagle");
    EXPECT_EQ(TypeName(TransitionType::FreeNavEagle), "FreeNavEagle");
    EXPECT_EQ(TypeName(static_cast<TransitionType>(7)), "");
}

TEST(CameraTransition, BadSpeedsAndSizelessCamerasNeverGiveEndlessOrNanFlights) {
    struct Case {
        const char* name;
        Camera c0;
        Camera c1;
        float speed;
        // Also selects what is checked: text is the tail of the speed warning, and null marks a
        // flight refused for its size, for which shown applies.
        const char* log;
        Camera shown;  // the camera the flight shows at every time
    };
    const Camera good = Cam(0, 0, 0, 1000, 750);
    const Camera far = Cam(9000, 0, 0, 1000, 750);
    const Camera empty = Cam(500, 500, 0, 0, 0);  // a zero-size scene bound
    const std::string speedLog = "WARN|zavra_log:core|CreateEagleTransition: speed ";
    const std::string sizeLog =
        "WARN|zavra_log:core|CreateEagleTransition: a camera has no positive finite size; not flying";
    const Case cases[] = {
        {"speed 0", good, far, 0.0f, "0 is not a positive finite number; flying at speed 1", Camera()},
        {"negative speed", good, far, -2.0f, "-2 is not a positive finite number; flying at speed 1", Camera()},
        {"infinite speed", good, far, INFINITY, "inf is not a positive finite number; flying at speed 1", Camera()},
        {"to a zero-size bound", good, empty, 1.0f, nullptr, good},
        {"from a zero-size bound", empty, far, 1.0f, nullptr, far},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::zavra::test::LogCapture log;
        const auto flight = CreateEagleTransition(c.c0, c.c1, false, c.speed);
        const float d = flight->GetDuration();
        EXPECT_TRUE(std::isfinite(d) && d >= 0.0f && d <= 5000.0f) << d;
        for (float t : {0.0f, d * 0.3f, d * 0.5f, d}) {
            const Camera at = flight->GetCamera(t);
            EXPECT_TRUE(IsUsableCamera(at)) << at;
            if (c.log == nullptr) {
                // With one end unusable the flight stands at the other: to a sizeless camera it
                // stays at the start, from one it shows the destination at once. d is 0 here, so
                // the four times coincide.
                EXPECT_EQ(at, c.shown);
            }
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Contains(speedLog + c.log));
            // Flown at speed 1.
            EXPECT_EQ(d, CreateEagleTransition(c.c0, c.c1, false, 1.0f)->GetDuration());
        } else {
            EXPECT_EQ(d, 0.0f);
            EXPECT_TRUE(log.Contains(sizeLog));
        }
    }
}

}  // namespace camera_transition_test
}  // namespace zavra::viewer
