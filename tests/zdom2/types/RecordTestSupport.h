#pragma once

// Shared by the record tests: generic values built by hand as a document's
// default data gives them, a session opened over one record value, and the
// values of the field kinds written as text so that one table can compare
// live views, data objects and expectations alike.

#include "runtime/SessionTestSupport.h"
#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/session/SchemaEnumerations.h"
#include "zdom2/types/IArrayToken.h"
#include "zdom2/types/IMaybeDouble.h"
#include "zdom2/types/IMaybeString.h"
#include "zdom2/types/IMaybeTransform2D.h"

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zdom2::record_testing {

using Fields = std::map<std::string, shared_ptr<XTypeData>>;

inline shared_ptr<XFieldsData> FieldSet(const Fields& fields)
{
    const auto set = zdom2::make_shared<XFieldsData>();
    for (const auto& [name, value] : fields)
        set->Set(name, value);
    return set;
}

inline shared_ptr<XTypeData> Record(const std::string& name, const Fields& present, const Fields& phantom = {})
{
    return shared_ptr<XTypeData>(new XProductData(name, FieldSet(present), FieldSet(phantom)));
}

inline shared_ptr<XTypeData> Nothing() { return shared_ptr<XTypeData>(new XMaybeData(nullptr)); }
inline shared_ptr<XTypeData> Just(const shared_ptr<XTypeData>& v) { return shared_ptr<XTypeData>(new XMaybeData(v)); }
inline shared_ptr<XTypeData> Empty() { return shared_ptr<XTypeData>(new XArrayData({})); }
inline shared_ptr<XTypeData> Str(const std::string& s) { return shared_ptr<XTypeData>(new XStringData(s)); }
inline shared_ptr<XTypeData> Bool(bool b) { return shared_ptr<XTypeData>(new XBoolData(b)); }
inline shared_ptr<XTypeData> Int(int i) { return shared_ptr<XTypeData>(new XIntData(i)); }
inline shared_ptr<XTypeData> Enum(const std::string& e, const std::string& t)
{
    return shared_ptr<XTypeData>(new XEnumData(e, t));
}

// One record value opened in a session at time 0 by its mirror converter,
// and the views a mutable getter of its holder would hand out.
template <typename Interface, typename Live, typename Patch>
struct Opened {
    Opened(const Interface& value, shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const Interface&))
        : timeline(MakeTimeline<Interface>(session, MirrorFunction<Interface>(mirror), Time(0), value))
    {
    }

    // A mutable getter's context (its change hook counts the changes).
    shared_ptr<ImplFields<Patch>> Editable(bool flag = false)
    {
        return zdom2::make_shared<ImplFields<Patch>>(timeline, &session, [this] { ++changes; },
                                                     CreatePatch<shared_ptr<Patch>>(), flag);
    }
    shared_ptr<Live> LiveView(bool flag = false) { return zdom2::make_shared<Live>(Time::NOW, Editable(flag)); }
    shared_ptr<Live> ReadOnlyView()
    {
        return zdom2::make_shared<Live>(Time::NOW, zdom2::make_shared<ImplFields<Patch>>(timeline, &session));
    }
    int Now() const { return session.GetTime().Value(); }

    SessionImpl session;
    shared_ptr<RecordTimeline> timeline;
    int changes = 0;
};

// How many zdomIds a mirror converter draws for value in a new session.
template <typename Mirror, typename Value>
int ZdomIdsTaken(Mirror mirror, const Value& value)
{
    SessionImpl session;
    const int before = session.NextZdomId();
    mirror(session, Time(0), value);
    return session.NextZdomId() - before - 1;
}

// The names of a session field map.
inline std::vector<std::string> Names(const XFieldsRecord& fields)
{
    std::vector<std::string> names;
    for (const auto& entry : fields)
        names.push_back(entry.first);
    return names;
}

inline std::vector<std::string> Names(const shared_ptr<const XFields>& fields)
{
    return fields ? fields->GetFieldNames() : std::vector<std::string>{};
}

// Values as text.
inline std::string Text(const IMaybeString& v) { return v.IsJust() ? "just " + v.FromJust() : "nothing"; }
inline std::string Text(const IMaybeDouble& v)
{
    std::ostringstream out;
    if (v.IsJust())
        out << "just " << v.FromJust();
    else
        out << "nothing";
    return out.str();
}
inline std::string Text(const IMaybeTransform2D& v)
{
    if (!v.IsJust())
        return "nothing";
    const zavra::Transform2D t = v.FromJust();
    std::ostringstream out;
    out << "just (" << t.x << " " << t.y << " " << t.scale << " " << t.angle << ")";
    return out.str();
}
inline std::string Text(const IArrayToken& v)
{
    std::string out = "[";
    for (uint64_t i = 0; i < v.Size(); ++i)
        out += (i ? " " : "") + v.Get(i);
    return out + "]";
}
inline std::string Text(bool v) { return v ? "true" : "false"; }
inline std::string Text(const FillType& v) { return v.ToString() + " (" + std::to_string(v.GetCode()) + ")"; }
template <typename T>
std::string Text(const shared_ptr<T>& v)
{
    return v ? Text(*v) : "null";
}

} // namespace zdom2::record_testing
