/*
 * Keeps the name, the fade timing and the camera move of each kind together in one table row, so
 * the stream operator and the two getters differ only in the field they read and in their
 * fallback.
 */
#include "viewer/navigation/kolvo/EagleType.h"

#include <iterator>
#include <ostream>

namespace zavra::viewer::kolvo {

namespace {

struct EagleRow {
    const char* name;
    EagleTiming timing;
    EagleCameraMove move;
};

// Indexed by the kind's value.
constexpr EagleRow kEagleRows[] = {
    {"PageFade", {150, 200}, {false, false, 1.0}},
    {"FlyToOverview", {250, 300}, {false, true, 1.0}},
    {"FlyToTopic", {450, 300}, {false, false, 3.0}},
    {"Action", {0, 280}, {true, false, 1.0}},
    {"Instant", {0, 0}, {false, false, 1.0}},
};

// Kinds cast from plain ints may lie outside the table, so -1 and 5 both give null, and each
// caller then applies its own fallback instead of reading past the rows.
const EagleRow* FindEagleRow(EagleType type) {
    const auto value = static_cast<int32_t>(type);
    if (value < 0 || value >= static_cast<int32_t>(std::size(kEagleRows))) {
        return nullptr;
    }
    return &kEagleRows[value];
}

}  // namespace

std::ostream& operator<<(std::ostream& out, EagleType type) {
    if (const EagleRow* row = FindEagleRow(type)) {
        out << row->name;
    }
    return out;
}

EagleTiming GetEagleTiming(EagleType type) {
    const EagleRow* row = FindEagleRow(type);
    return row != nullptr ? row->timing : EagleTiming{};
}

EagleCameraMove GetEagleCameraMove(EagleType type) {
    const EagleRow* row = FindEagleRow(type);
    return row != nullptr ? row->move : kEagleRows[static_cast<int>(EagleType::PageFade)].move;
}

}  // namespace zavra::viewer::kolvo
