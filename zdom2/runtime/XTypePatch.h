#pragma once

// A change to a generic value, relative to the value that contains it.
// Patches nest (one level per enclosing field, element or maybe), are never
// changed after construction, and build their own inverse.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XType.h"

#include <cstdint>
#include <string>
#include <utility>

namespace zdom2 {

enum class XTypePatchKind : int32_t {
    REPLACE = 0,
    RECORD_FIELD = 1,
    RECORD_FIELD_INSERT = 2,
    RECORD_FIELD_REMOVE = 3,
    CONSTRUCTOR_FIELD = 4,
    CONSTRUCTOR_FIELD_INSERT = 5,
    CONSTRUCTOR_FIELD_REMOVE = 6,
    ARRAY_ELEM = 7,
    ARRAY_INSERT = 8,
    ARRAY_REMOVE = 9,
    MAYBE_ELEM = 10,
};

class XTypePatch;
using XTypePatchPtr = shared_ptr<const XTypePatch>;
using XTypeConstPtr = shared_ptr<const XType>;

class XTypePatch {
public:
    virtual XTypePatchKind GetKind() const = 0;
    // A new patch that undoes this one; values are shared, not copied.
    virtual XTypePatchPtr Invert() const = 0;
    virtual ~XTypePatch() = default;
};

// The whole value before and after the change.
class XTypePatchReplace : public XTypePatch {
public:
    using Pair = std::pair<XTypeConstPtr, XTypeConstPtr>;

    // Throws std::invalid_argument for a null pair.
    explicit XTypePatchReplace(const shared_ptr<Pair>& pair);
    XTypePatchKind GetKind() const override { return XTypePatchKind::REPLACE; }
    XTypePatchPtr Invert() const override;

    const shared_ptr<Pair> pair;
};

// A change inside the record field `fieldName` of the record `recordName`.
class XTypePatchRecordField : public XTypePatch {
public:
    // Throws std::invalid_argument for a null nested patch.
    XTypePatchRecordField(const std::string& recordName, const std::string& fieldName, const XTypePatchPtr& patch);
    XTypePatchKind GetKind() const override { return XTypePatchKind::RECORD_FIELD; }
    XTypePatchPtr Invert() const override;

    const std::string recordName;
    const std::string fieldName;
    const XTypePatchPtr patch;
};

class XTypePatchRecordFieldInsert : public XTypePatch {
public:
    XTypePatchRecordFieldInsert(const std::string& recordName, const std::string& fieldName,
                                const XTypeConstPtr& value);
    XTypePatchKind GetKind() const override { return XTypePatchKind::RECORD_FIELD_INSERT; }
    XTypePatchPtr Invert() const override;

    const std::string recordName;
    const std::string fieldName;
    const XTypeConstPtr value;
};

class XTypePatchRecordFieldRemove : public XTypePatch {
public:
    XTypePatchRecordFieldRemove(const std::string& recordName, const std::string& fieldName,
                                const XTypeConstPtr& value);
    XTypePatchKind GetKind() const override { return XTypePatchKind::RECORD_FIELD_REMOVE; }
    XTypePatchPtr Invert() const override;

    const std::string recordName;
    const std::string fieldName;
    const XTypeConstPtr value;
};

// constructorName is the alternative (for example "zPencil"), not the sum
// type.
class XTypePatchConstructorField : public XTypePatch {
public:
    // Throws std::invalid_argument for a null nested patch.
    XTypePatchConstructorField(const std::string& constructorName, const std::string& fieldName,
                               const XTypePatchPtr& patch);
    XTypePatchKind GetKind() const override { return XTypePatchKind::CONSTRUCTOR_FIELD; }
    XTypePatchPtr Invert() const override;

    const std::string constructorName;
    const std::string fieldName;
    const XTypePatchPtr patch;
};

class XTypePatchConstructorFieldInsert : public XTypePatch {
public:
    XTypePatchConstructorFieldInsert(const std::string& constructorName, const std::string& fieldName,
                                     const XTypeConstPtr& value);
    XTypePatchKind GetKind() const override { return XTypePatchKind::CONSTRUCTOR_FIELD_INSERT; }
    XTypePatchPtr Invert() const override;

    const std::string constructorName;
    const std::string fieldName;
    const XTypeConstPtr value;
};

class XTypePatchConstructorFieldRemove : public XTypePatch {
public:
    XTypePatchConstructorFieldRemove(const std::string& constructorName, const std::string& fieldName,
                                     const XTypeConstPtr& value);
    XTypePatchKind GetKind() const override { return XTypePatchKind::CONSTRUCTOR_FIELD_REMOVE; }
    XTypePatchPtr Invert() const override;

    const std::string constructorName;
    const std::string fieldName;
    const XTypeConstPtr value;
};

class XTypePatchArrayElem : public XTypePatch {
public:
    // Throws std::invalid_argument for a null nested patch.
    XTypePatchArrayElem(int index, const XTypePatchPtr& patch);
    XTypePatchKind GetKind() const override { return XTypePatchKind::ARRAY_ELEM; }
    XTypePatchPtr Invert() const override;

    const int index;
    const XTypePatchPtr patch;
};

// index is the position the new element takes.
class XTypePatchArrayInsert : public XTypePatch {
public:
    XTypePatchArrayInsert(int index, const XTypeConstPtr& value) : index(index), value(value) {}
    XTypePatchKind GetKind() const override { return XTypePatchKind::ARRAY_INSERT; }
    XTypePatchPtr Invert() const override;

    const int index;
    const XTypeConstPtr value;
};

class XTypePatchArrayRemove : public XTypePatch {
public:
    XTypePatchArrayRemove(int index, const XTypeConstPtr& value) : index(index), value(value) {}
    XTypePatchKind GetKind() const override { return XTypePatchKind::ARRAY_REMOVE; }
    XTypePatchPtr Invert() const override;

    const int index;
    const XTypeConstPtr value;
};

class XTypePatchMaybeElem : public XTypePatch {
public:
    // Throws std::invalid_argument for a null nested patch.
    explicit XTypePatchMaybeElem(const XTypePatchPtr& patch);
    XTypePatchKind GetKind() const override { return XTypePatchKind::MAYBE_ELEM; }
    XTypePatchPtr Invert() const override;

    const XTypePatchPtr patch;
};

} // namespace zdom2
