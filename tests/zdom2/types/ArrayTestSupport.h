#pragma once

// What the array tests know of each container under test: how to make
// sample element values, how to describe an element as text (the reference
// model compares texts), and the generated classes. One traits struct per
// container; the typed suites run over them.

#include "types/fixtures/FigureData.h"
#include "types/fixtures/GadgetData.h"
#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/mirror/MirrorArrayFigure.h"
#include "zdom2/mirror/MirrorArrayGadget.h"
#include "zdom2/runtime/Timeline.h"
#include "zdom2/types/ArrayFigure.h"
#include "zdom2/types/ArrayFigureData.h"
#include "zdom2/types/ArrayGadget.h"
#include "zdom2/types/ArrayGadgetData.h"
#include "zdom2/types/ArrayPoint.h"
#include "zdom2/types/ArrayPointData.h"
#include "zdom2/types/ArrayRef.h"
#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ArrayToken.h"
#include "zdom2/types/ArrayTokenData.h"
#include "zdom2/mirror/MirrorArrayPoint.h"
#include "zdom2/mirror/MirrorArrayRef.h"
#include "zdom2/mirror/MirrorArrayToken.h"

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zdom2::test_support {

struct GadgetArray {
    using Live = ArrayGadget;
    using Data = ArrayGadgetData;
    using Interface = IArrayGadget;
    using Patch = ArrayGadgetPatch;
    using Sample = shared_ptr<GadgetData>;
    static constexpr bool kElementViews = true;
    static constexpr const char* kName = "ArrayGadget";

    static Sample Make(int i) { return GadgetData::Create("gadget-" + std::to_string(i), 1.5 * i); }
    static const IGadget& AsValue(const Sample& s) { return *s; }
    static std::string Describe(const shared_ptr<IGadget>& e)
    {
        return e->GetName() + "/" + std::to_string(e->GetWeight());
    }
    static shared_ptr<XTypeRecord> Mirror(SessionImpl& s, Time t, const Interface& v)
    {
        return MirrorArrayGadget(s, t, v);
    }
    // Writes the element's name through a live element view.
    static void Write(const shared_ptr<IGadget>& e, const std::string& text)
    {
        dynamic_cast<Gadget&>(*e).SetName(text);
    }
    static void WriteData(const shared_ptr<IGadget>& e, const std::string& text)
    {
        dynamic_cast<GadgetData&>(*e).SetName(text);
    }
    static const shared_ptr<XTypeData>& ValueOf(const shared_ptr<IGadget>& e)
    {
        return dynamic_cast<GadgetData&>(*e).GetXTypeData();
    }
};

struct FigureArray {
    using Live = ArrayFigure;
    using Data = ArrayFigureData;
    using Interface = IArrayFigure;
    using Patch = ArrayFigurePatch;
    using Sample = shared_ptr<FigureData>;
    static constexpr bool kElementViews = true;
    static constexpr const char* kName = "ArrayFigure";

    // Circles, squares and a kind the factory maps do not know, in turn.
    static Sample Make(int i)
    {
        const std::string label = "figure-" + std::to_string(i);
        switch (i % 3) {
        case 0:
            return FigureData::MakeCircle(label, i + 0.25);
        case 1:
            return FigureData::MakeSquare(label, i + 0.5);
        default:
            return FigureData::MakeOther("triangle", label);
        }
    }
    static const IFigure& AsValue(const Sample& s) { return *s; }
    static std::string Describe(const shared_ptr<IFigure>& e)
    {
        std::string text = e->GetKind() + ":" + e->GetLabel();
        if (const auto* circle = dynamic_cast<const ICircle*>(e.get()))
            text += ":r=" + std::to_string(circle->GetRadius());
        if (const auto* square = dynamic_cast<const ISquare*>(e.get()))
            text += ":s=" + std::to_string(square->GetSide());
        return text;
    }
    static shared_ptr<XTypeRecord> Mirror(SessionImpl& s, Time t, const Interface& v)
    {
        return MirrorArrayFigure(s, t, v);
    }
    static void Write(const shared_ptr<IFigure>& e, const std::string& text)
    {
        dynamic_cast<Figure&>(*e).SetLabel(text);
    }
    static void WriteData(const shared_ptr<IFigure>& e, const std::string& text)
    {
        dynamic_cast<FigureData&>(*e).SetLabel(text);
    }
    static const shared_ptr<XTypeData>& ValueOf(const shared_ptr<IFigure>& e)
    {
        return dynamic_cast<FigureData&>(*e).GetXTypeData();
    }
};

// The three primitive arrays differ in their value type and names only.
template <typename LiveT, typename DataT, typename InterfaceT, typename PatchT, typename Value,
          shared_ptr<XTypeRecord> (*MirrorT)(SessionImpl&, Time, const InterfaceT&)>
struct PrimitiveArray {
    using Live = LiveT;
    using Data = DataT;
    using Interface = InterfaceT;
    using Patch = PatchT;
    using Sample = Value;
    static constexpr bool kElementViews = false;

    static const Value& AsValue(const Value& v) { return v; }
    static shared_ptr<XTypeRecord> Mirror(SessionImpl& s, Time t, const Interface& v) { return MirrorT(s, t, v); }
};

struct TokenArray
    : PrimitiveArray<ArrayToken, ArrayTokenData, IArrayToken, ArrayTokenPatch, std::string, &MirrorArrayToken> {
    static constexpr const char* kName = "ArrayToken";
    static std::string Make(int i) { return "class-" + std::to_string(i); }
    static std::string Describe(const std::string& v) { return v; }
};

struct RefArray : PrimitiveArray<ArrayRef, ArrayRefData, IArrayRef, ArrayRefPatch, std::string, &MirrorArrayRef> {
    static constexpr const char* kName = "ArrayRef";
    static std::string Make(int i) { return "object-" + std::to_string(i); }
    static std::string Describe(const std::string& v) { return v; }
};

struct PointArray
    : PrimitiveArray<ArrayPoint, ArrayPointData, IArrayPoint, ArrayPointPatch, glm::dvec2, &MirrorArrayPoint> {
    static constexpr const char* kName = "ArrayPoint";
    static glm::dvec2 Make(int i) { return {0.5 * i, -1.0 * i}; }
    static std::string Describe(const glm::dvec2& p)
    {
        char text[64];
        std::snprintf(text, sizeof text, "(%g, %g)", p.x, p.y);
        return text;
    }
};

// Every array kind of the test schema, for the typed suites.
using AllArrays = ::testing::Types<GadgetArray, FigureArray, TokenArray, RefArray, PointArray>;

// What a call throws: "" when it succeeds, the type's name for the standard
// exceptions whose text is not ours, else the text.
inline std::string Outcome(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::out_of_range&) {
        return "out_of_range";
    } catch (const std::bad_function_call&) {
        return "bad_function_call";
    } catch (const std::invalid_argument&) {
        return "invalid_argument";
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The elements of any array as texts, read through its interface.
template <typename T>
std::vector<std::string> Contents(const typename T::Interface& array)
{
    std::vector<std::string> texts;
    for (uint64_t i = 0; i < array.Size(); ++i)
        texts.push_back(T::Describe(array.Get(i)));
    return texts;
}

// The texts of the samples themselves: the model the arrays must match.
template <typename T>
std::vector<std::string> Expected(const std::vector<int>& samples)
{
    std::vector<std::string> texts;
    for (const int i : samples)
        texts.push_back(T::Describe(T::Make(i)));
    return texts;
}

// A new writable data array (its hook does nothing) holding the samples.
template <typename T>
shared_ptr<typename T::Data> DataOf(const std::vector<int>& samples)
{
    auto data = zdom2::make_shared<typename T::Data>(shared_ptr<XTypeData>(new XArrayData({})), [] {});
    for (const int i : samples)
        data->PushBack(T::Make(i));
    return data;
}

// A session holding one array field, mirrored from samples at the
// session's time, and the contexts the owner of the field would hand out.
template <typename T>
struct ArrayField {
    explicit ArrayField(const std::vector<int>& samples)
        : timeline(MakeTimeline<typename T::Interface>(session, MirrorFunction<typename T::Interface>(&T::Mirror),
                                                       session.GetTime(), *DataOf<T>(samples)))
    {
    }

    // A context whose change callback counts its runs.
    shared_ptr<ImplFields<typename T::Patch>> Editable()
    {
        return zdom2::make_shared<ImplFields<typename T::Patch>>(
            timeline, &session, [this] { ++callbackRuns; }, CreatePatch<shared_ptr<typename T::Patch>>(), false);
    }
    shared_ptr<ImplFields<typename T::Patch>> ReadOnly()
    {
        return zdom2::make_shared<ImplFields<typename T::Patch>>(timeline, &session);
    }
    shared_ptr<typename T::Live> Live() { return zdom2::make_shared<typename T::Live>(Time::NOW, Editable()); }
    shared_ptr<typename T::Live> At(int time) { return zdom2::make_shared<typename T::Live>(Time(time), Editable()); }

    SessionImpl session;
    shared_ptr<RecordTimeline> timeline;
    int callbackRuns = 0;
};

} // namespace zdom2::test_support
