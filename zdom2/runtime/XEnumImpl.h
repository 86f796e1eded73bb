#pragma once

// The view of an enumeration value: its enumeration's name and its text,
// changed only as a whole by a Replace.

#include "zdom2/runtime/XTypeImpl.h"

namespace zdom2 {

class XEnumImpl : public XTypeImplBase<XEnumImpl, XEnum> {
public:
    XEnumImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
              const PatchCallback& callback);

    std::string GetImplName() const override { return "XEnumImpl"; }
    // References into the immutable record at the view's time; copy them to
    // keep them beyond the value's next change.
    const std::string& GetEnumName() const override;
    const std::string& GetValue() const override;

private:
    const XEnumRecord& CheckedRecord() const;
};

} // namespace zdom2
