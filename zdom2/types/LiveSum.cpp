#include "zdom2/types/LiveSum.h"

namespace zdom2::LiveSum {

const std::string& ConstructorNameAt(const RecordTimeline& timeline, Time time) {
    return ImplHelper::CheckXConstructor(*timeline.Get(time)).constructorName;
}

void CheckConstructorName(const std::string& expected, const std::string& actual) {
    if (expected != actual) throw std::runtime_error("Constructor name mismatch: " + expected + " != " + actual);
}

}  // namespace zdom2::LiveSum
