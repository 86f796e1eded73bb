// The kinds of topic-based moves: names, fade timings and camera moves, the
// values outside the enumeration included (the state machine carries kinds
// as plain ints).

#include "viewer/navigation/kolvo/EagleType.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zavra::viewer::kolvo {
namespace {

std::string EagleName(EagleType type) {
    std::ostringstream out;
    out << type;
    return out.str();
}

TEST(EagleType, EachKindHasItsNameFadeTimingAndCameraMove) {
    struct Case {
        int value;
        const char* name;
        EagleTiming timing;
        EagleCameraMove move;
    };
    const Case cases[] = {
        {0, "PageFade", {150, 200}, {false, false, 1.0}},
        {1, "FlyToOverview", {250, 300}, {false, true, 1.0}},
        {2, "FlyToTopic", {450, 300}, {false, false, 3.0}},
        {3, "Action", {0, 280}, {true, false, 1.0}},
        {4, "Instant", {0, 0}, {false, false, 1.0}},
        // Outside the enumeration: no name, no fade time, moved as PageFade.
        {5, "", {0, 0}, {false, false, 1.0}},
        {7, "", {0, 0}, {false, false, 1.0}},
        {-1, "", {0, 0}, {false, false, 1.0}},
        {0x7fffffff, "", {0, 0}, {false, false, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto type = static_cast<EagleType>(c.value);
        EXPECT_EQ(EagleName(type), c.name);
        EXPECT_EQ(GetEagleTiming(type), c.timing);
        EXPECT_EQ(GetEagleCameraMove(type), c.move);
    }
}

TEST(EagleType, OnlyPageFadeAndFlyToOverviewAreTheValuesOfAGoToPathFlightByte) {
    // The state machine's go-to-path event carries its flight type as a byte
    // 0 or 1 and hands it on as a kind unchanged.
    EXPECT_EQ(static_cast<EagleType>(uint8_t{0}), EagleType::PageFade);
    EXPECT_EQ(static_cast<EagleType>(uint8_t{1}), EagleType::FlyToOverview);
}

}  // namespace
}  // namespace zavra::viewer::kolvo
