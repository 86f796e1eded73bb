#pragma once

// Variants of one document for the deep-equality and copy tests: the
// document of every canvas kind and every sum type (the reader's
// full_document.xml fixture), rebuilt generically value by value with one
// leaf value changed, so that a test can change each value of a document in
// turn and ask whether a comparison sees it. The generic value printer
// (runtime/DescribeValue.h) is the outside view the results are held to.

#include "tests/TestPaths.h"
#include "runtime/DescribeValue.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"
#include "zdom2/types/ZavraData.h"
#include "zdom2/xml/XmlReader.h"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace zdom2::compare_testing {

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline shared_ptr<ZavraData> FullDocument()
{
    return XmlReader::LoadFromString(
        ReadFile(std::string(::zavra::test::SourceDir()) + "/tests/zdom2/xml/fuzz/corpus/seeds/full_document.xml"));
}

// A leaf value changed, or null when the change does not apply to it.
using LeafChange = std::function<shared_ptr<XTypeData>(const XTypeData&)>;

// Rebuilds a generic value with new records, constructors, arrays, maybes
// and field sets all the way down (phantom fields kept as they are, since a
// getter falls back on them), the leaf numbered `target` in walk order
// replaced by change(leaf) when that gives a value. Counts the leaves met.
class Rebuild {
public:
    Rebuild(int target, LeafChange change) : target_(target), change_(std::move(change)) {}

    shared_ptr<XTypeData> Value(const shared_ptr<XTypeData>& v)
    {
        if (auto r = dynamic_cast<const XProductData*>(v.get()))
            return shared_ptr<XTypeData>(new XProductData(r->name, Fields(r->fields), r->phantomFields));
        if (auto c = dynamic_cast<const XConstructorData*>(v.get()))
            return shared_ptr<XTypeData>(
                new XConstructorData(c->typeName, c->constructorName, Fields(c->fields), c->phantomFields));
        if (auto a = dynamic_cast<const XArrayData*>(v.get())) {
            std::vector<shared_ptr<XTypeData>> elements;
            for (const auto& e : a->elements)
                elements.push_back(Value(e));
            return shared_ptr<XTypeData>(new XArrayData(elements));
        }
        if (auto m = dynamic_cast<const XMaybeData*>(v.get()))
            return shared_ptr<XTypeData>(new XMaybeData(m->element ? Value(m->element) : nullptr));
        if (leaves_++ == target_) {
            changed_ = change_(*v);
            if (changed_)
                return changed_;
        }
        return v;
    }

    shared_ptr<XFieldsData> Fields(const shared_ptr<XFieldsData>& fields)
    {
        auto out = zdom2::make_shared<XFieldsData>();
        for (const auto& [name, value] : fields->values) {
            const int before = leaves_;
            out->Set(name, Value(value));
            if (target_ >= before && target_ < leaves_)
                path_ = name + (path_.empty() ? "" : "." + path_);
        }
        return out;
    }

    int Leaves() const { return leaves_; }
    bool Changed() const { return static_cast<bool>(changed_); }
    // The field names on the way to the changed leaf, outermost first.
    const std::string& Path() const { return path_; }

private:
    int target_;
    LeafChange change_;
    int leaves_ = 0;
    shared_ptr<XTypeData> changed_;
    std::string path_;
};

inline shared_ptr<ZavraData> RootOver(const shared_ptr<XTypeData>& tree)
{
    return zdom2::make_shared<ZavraData>(tree, NoOpChangeHook);
}

inline int CountLeaves(const ZavraData& root)
{
    Rebuild walk(-1, nullptr);
    walk.Value(root.GetXTypeData());
    return walk.Leaves();
}

inline double Away(double v)
{
    return v >= 0 ? v * 2 + 1 : v * 2 - 1;
}

// Another known text of the same enumeration (the texts the document
// format defines); texts the enumerations do not know are left alone.
inline const std::map<std::string, std::string>& OtherKnownText()
{
    static const std::map<std::string, std::string> other = {
        {"16:9", "4:3"}, {"4:3", "16:9"}, {"custom", "off"}, {"off", "custom"},
        {"all-layers-full-alpha", "opaque"}, {"fade-between-transparent-layers", "opaque"},
        {"opaque", "all-layers-full-alpha"}, {"manual", "single"}, {"single", "manual"},
        {"linear", "radial"}, {"radial", "solid"}, {"solid", "linear"}, {"italic", "normal"},
        {"normal", "bold"}, {"bold", "normal"}, {"oval", "rectangle"}, {"rectangle", "triangle"},
        {"triangle", "oval"}, {"converted-from-core", "kolvo"}, {"kolvo", "converted-from-core"},
    };
    return other;
}

// A value that any exact comparison, and the printer, tell from the leaf.
inline shared_ptr<XTypeData> Visibly(const XTypeData& leaf)
{
    switch (leaf.AsXType()->GetTag()) {
    case XTypeTag::ENUM: {
        const auto& e = static_cast<const XEnumData&>(leaf);
        const auto other = OtherKnownText().find(e.value);
        if (other == OtherKnownText().end())
            return nullptr;
        // "normal" is a font style and a font weight; "bold" only a weight.
        std::string text = other->second;
        if (e.value == "normal" && e.enumName.find("tyle") != std::string::npos)
            text = "italic";
        return shared_ptr<XTypeData>(new XEnumData(e.enumName, text));
    }
    case XTypeTag::REF: return shared_ptr<XTypeData>(new XRefData(static_cast<const XRefData&>(leaf).value + "x"));
    case XTypeTag::STRING:
        return shared_ptr<XTypeData>(new XStringData(static_cast<const XStringData&>(leaf).value + "x"));
    case XTypeTag::TOKEN:
        return shared_ptr<XTypeData>(new XTokenData(static_cast<const XTokenData&>(leaf).value + "x"));
    case XTypeTag::BOOL: return shared_ptr<XTypeData>(new XBoolData(!static_cast<const XBoolData&>(leaf).value));
    case XTypeTag::INT: return shared_ptr<XTypeData>(new XIntData(static_cast<const XIntData&>(leaf).value + 1));
    case XTypeTag::DOUBLE:
        return shared_ptr<XTypeData>(new XDoubleData(Away(static_cast<const XDoubleData&>(leaf).value)));
    case XTypeTag::COLOR: {
        zavra::Color c = static_cast<const XColorData&>(leaf).value;
        c.g = c.g > 0.5f ? c.g - 0.25f : c.g + 0.25f;
        return shared_ptr<XTypeData>(new XColorData(c));
    }
    case XTypeTag::RECTANGLE: {
        zavra::Rectangle r = static_cast<const XRectangleData&>(leaf).value;
        r.height = Away(r.height);
        return shared_ptr<XTypeData>(new XRectangleData(r));
    }
    case XTypeTag::TEXT: {
        zavra::Text t = static_cast<const XTextData&>(leaf).value;
        t.SetWidth(Away(t.GetWidth()));
        return shared_ptr<XTypeData>(new XTextData(t));
    }
    case XTypeTag::TRANSFORM2D: {
        zavra::Transform2D t = static_cast<const XTransform2DData&>(leaf).value;
        t.angle = Away(t.angle);
        return shared_ptr<XTypeData>(new XTransform2DData(t));
    }
    case XTypeTag::SIMPLESELECTOR: {
        const SimpleSelector s = static_cast<const XSimpleSelectorData&>(leaf).value;
        return shared_ptr<XTypeData>(new XSimpleSelectorData(SimpleSelector::CreateClassSelector(s.ToString() + "x")));
    }
    case XTypeTag::POINT: {
        glm::dvec2 p = static_cast<const XPointData&>(leaf).value;
        p.y = Away(p.y);
        return shared_ptr<XTypeData>(new XPointData(p));
    }
    default: return nullptr;
    }
}

// The document with leaf `target` changed by change; null when the change
// does not apply to that leaf. path receives the field names leading to it.
inline shared_ptr<ZavraData> Variant(const ZavraData& root, int target, const LeafChange& change,
                                     std::string* path = nullptr)
{
    Rebuild rebuild(target, change);
    const auto tree = rebuild.Value(root.GetXTypeData());
    if (path)
        *path = rebuild.Path();
    return rebuild.Changed() ? RootOver(tree) : nullptr;
}

inline std::string Printed(const ZavraData& root)
{
    return test_support::Describe(*root.GetXTypeData()->AsXType());
}

} // namespace zdom2::compare_testing
