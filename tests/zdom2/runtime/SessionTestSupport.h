#pragma once

// Helpers shared by the session-history tests.

#include "zdom2/runtime/Timeline.h"
#include "zdom2/runtime/XTypeRecord.h"

#include <exception>
#include <string>

namespace zdom2::test_support {

// Moves the clock to `time` through flushed stages of a scratch timeline.
inline void AdvanceTo(SessionImpl& s, int time)
{
    RecordTimeline scratch(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(0)), -100);
    while (s.GetTime().Value() < time) {
        TransientStage(&s, scratch, shared_ptr<XTypeRecord>(new XIntRecord(0)), {});
        s.FlushTransientStages();
    }
}

// The text of what f throws, or "" when it succeeds.
template <typename F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace zdom2::test_support
