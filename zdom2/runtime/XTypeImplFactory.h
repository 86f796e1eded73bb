#pragma once

// Makes the view of the value a record timeline holds at a time: the one
// place that maps a record's kind to a view class.

#include "zdom2/runtime/XTypeImpl.h"

namespace zdom2 {

class XTypeImplFactory {
public:
    // Fails with the timeline's error when it has no frame at time, and with
    // "XTypeImplFactory.Create: Illegal XTypeTag" for a tag outside the
    // seventeen kinds.
    static shared_ptr<XTypeImpl> Create(Time time, const shared_ptr<RecordTimeline>& timeline,
                                        SessionImpl* session, const PatchCallback& callback);
};

} // namespace zdom2
