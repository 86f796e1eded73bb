#pragma once

// The mutable field set of one record or constructor value at one time: the
// present extension fields (and, when asked, the declared ones) with views
// of their values. A live set adds and removes extension fields; a removed
// field with a default turns phantom instead of going away.

#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/XFields.h"
#include "zdom2/runtime/XTypeImpl.h"

#include <functional>
#include <string>
#include <vector>

namespace zdom2 {

class XFieldsImpl : public XFields {
public:
    using FieldPatchCallback = std::function<PatchCallback(const std::string&)>;

    XFieldsImpl(Time time, const shared_ptr<NonVanillaFieldsTimeline>& extensionFields,
                const shared_ptr<XFieldsRecord>& vanillaFields, SessionImpl* session, bool withVanillaFields,
                const FieldPatchCallback& fieldPatchCallback);

    // Present extension fields in byte order, then (when included) the
    // declared ones; a name in both is listed twice.
    std::vector<std::string> GetFieldNames() const override;
    std::vector<std::string> GetNonVanillaFieldNames() const override;
    // Null for a field that is not visible (phantom fields never are).
    shared_ptr<const XType> GetField(const std::string& name) const override;
    shared_ptr<XTypeImpl> GetMutable(const std::string& name) const;

    // Adds an absent field, or revives a phantom one with a new value.
    void InsertField(const std::string& name, shared_ptr<const XType> value, InsertionCallback createPatch);
    // Removes a present extension field; with a default it turns phantom and
    // takes the default as its value.
    void RemoveField(const std::string& name, shared_ptr<const XType> defaultValue, InsertionCallback createPatch);

    const Time time;
    const shared_ptr<NonVanillaFieldsTimeline> extensionFields;
    const shared_ptr<XFieldsRecord> vanillaFields;
    SessionImpl* const session;
    const bool withVanillaFields;
    const FieldPatchCallback fieldPatchCallback;

private:
    PatchCallback CallbackFor(const std::string& name) const;
    void Revive(const std::string& name, const shared_ptr<const XType>& value, const InsertionCallback& createPatch);
};

} // namespace zdom2
