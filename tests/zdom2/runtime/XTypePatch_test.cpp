/*
 * Checks that each kind of patch reports its kind and numeric code, turns into the right inverse,
 * and holds or releases its parts as expected. Patches are built with Make and turned into text by
 * Describe, which walks nested patches and names the values at the bottom through Values.
 * Comparing text lets one table row state both a patch and its inverse. Separate tests use
 * reference counts to follow ownership through a nested chain, and confirm that constructors
 * refuse null parts.
 */
#include "zdom2/runtime/XTypePatch.h"
#include "zdom2/runtime/XTypeData.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace zdom2 {
namespace xtype_patch_test {

// Values are named by identity, so a description shows whether a patch
// shares the very same values.
struct Values {
    // The two values are separate objects, and Name compares only their addresses. Another object
    // that also holds 1 would print as "?", not "A".
    XTypeConstPtr a = ToXType(shared_ptr<XTypeData>(new XIntData(1)));
    XTypeConstPtr b = ToXType(shared_ptr<XTypeData>(new XIntData(2)));
    std::string Name(const XTypeConstPtr& v) const
    {
        if (v.get() == a.get())
            return "A";
        if (v.get() == b.get())
            return "B";
        // A non-null pointer that is neither a nor b gives "?", so an inverse that cloned its
        // values instead of sharing them would not match the expected text.
        return v ? "?" : "null";
    }
};

// The static casts rely on GetKind matching the real class of the patch. Kinds that wrap another
// patch recurse into it, while the replace, insert and remove kinds end the recursion by printing
// values. An element patch at index 3 around a replacement gives "ArrayElem(3,Replace(A->B))".
std::string Describe(const XTypePatch& p, const Values& v)
{
    switch (p.GetKind()) {
    case XTypePatchKind::REPLACE: {
        const auto& r = static_cast<const XTypePatchReplace&>(p);
        // The pair is printed first to second, so swapping its halves is what turns "A->B" into
        // "B->A".
        return "Replace(" + v.Name(r.pair->first) + "->" + v.Name(r.pair->second) + ")";
    }
    case XTypePatchKind::RECORD_FIELD: {
        const auto& r = static_cast<const XTypePatchRecordField&>(p);
        return "RecordField(" + r.recordName + "." + r.fieldName + "," + Describe(*r.patch, v) + ")";
    }
    case XTypePatchKind::RECORD_FIELD_INSERT: {
        const auto& r = static_cast<const XTypePatchRecordFieldInsert&>(p);
        return "RecordFieldInsert(" + r.recordName + "." + r.fieldName + "," + v.Name(r.value) + ")";
    }
    case XTypePatchKind::RECORD_FIELD_REMOVE: {
        const auto& r = static_cast<const XTypePatchRecordFieldRemove&>(p);
        return "RecordFieldRemove(" + r.recordName + "." + r.fieldName + "," + v.Name(r.value) + ")";
    }
    case XTypePatchKind::CONSTRUCTOR_FIELD: {
        const auto& c = static_cast<const XTypePatchConstructorField&>(p);
        return "ConstructorField(" + c.constructorName + "." + c.fieldName + "," + Describe(*c.patch, v) + ")";
    }
    case XTypePatchKind::CONSTRUCTOR_FIELD_INSERT: {
        const auto& c = static_cast<const XTypePatchConstructorFieldInsert&>(p);
        return "ConstructorFieldInsert(" + c.constructorName + "." + c.fieldName + "," + v.Name(c.value) + ")";
    }
    case XTypePatchKind::CONSTRUCTOR_FIELD_REMOVE: {
        const auto& c = static_cast<const XTypePatchConstructorFieldRemove&>(p);
        return "ConstructorFieldRemove(" + c.constructorName + "." + c.fieldName + "," + v.Name(c.value) + ")";
    }
    case XTypePatchKind::ARRAY_ELEM: {
        const auto& e = static_cast<const XTypePatchArrayElem&>(p);
        return "ArrayElem(" + std::to_string(e.index) + "," + Describe(*e.patch, v) + ")";
    }
    case XTypePatchKind::ARRAY_INSERT: {
        const auto& e = static_cast<const XTypePatchArrayInsert&>(p);
        return "ArrayInsert(" + std::to_string(e.index) + "," + v.Name(e.value) + ")";
    }
    case XTypePatchKind::ARRAY_REMOVE: {
        const auto& e = static_cast<const XTypePatchArrayRemove&>(p);
        return "ArrayRemove(" + std::to_string(e.index) + "," + v.Name(e.value) + ")";
    }
    case XTypePatchKind::MAYBE_ELEM:
        return "MaybeElem(" + Describe(*static_cast<const XTypePatchMaybeElem&>(p).patch, v) + ")";
    }
    // Reached only by a kind without a case above. No expected text contains "unknown", so a new
    // kind needs both a case here and a row in the table below.
    return "unknown";
}

// Returns the base pointer type rather than P, so the result can be passed straight in as the
// inner patch of another Make call.
template <typename P, typename... Args>
XTypePatchPtr Make(Args&&... args)
{
    return XTypePatchPtr(new P(std::forward<Args>(args)...));
}

TEST(XTypePatchTest, EveryKindInverts)
{
    const Values v;
    // Each call builds a new pair and a new patch, so rows share the values A and B but no patch
    // objects.
    const auto replace = [&] {
        return Make<XTypePatchReplace>(shared_ptr<XTypePatchReplace::Pair>(new XTypePatchReplace::Pair(v.a, v.b)));
    };
    // The code is written out as a plain number beside the enumerator, so reordering or
    // renumbering the enumeration fails the test even though the names still match.
    struct Case {
        XTypePatchKind kind;
        int code;
        XTypePatchPtr patch;
        std::string described;
        std::string inverse;
    };
    // Wrapping kinds keep their kind, names and index and invert only what they hold. Insert and
    // remove swap with each other and keep position and value: ArrayRemove(2,B) becomes
    // ArrayInsert(2,B).
    const Case cases[] = {
        {XTypePatchKind::REPLACE, 0, replace(), "Replace(A->B)", "Replace(B->A)"},
        {XTypePatchKind::RECORD_FIELD, 1, Make<XTypePatchRecordField>("zavra", "aspectRatio", replace()),
         "RecordField(zavra.aspectRatio,Replace(A->B))", "RecordField(zavra.aspectRatio,Replace(B->A))"},
        {XTypePatchKind::RECORD_FIELD_INSERT, 2, Make<XTypePatchRecordFieldInsert>("zavra", "x", v.a),
         "RecordFieldInsert(zavra.x,A)", "RecordFieldRemove(zavra.x,A)"},
        {XTypePatchKind::RECORD_FIELD_REMOVE, 3, Make<XTypePatchRecordFieldRemove>("zavra", "x", v.b),
         "RecordFieldRemove(zavra.x,B)", "RecordFieldInsert(zavra.x,B)"},
        {XTypePatchKind::CONSTRUCTOR_FIELD, 4, Make<XTypePatchConstructorField>("zPencil", "width", replace()),
         "ConstructorField(zPencil.width,Replace(A->B))", "ConstructorField(zPencil.width,Replace(B->A))"},
        {XTypePatchKind::CONSTRUCTOR_FIELD_INSERT, 5, Make<XTypePatchConstructorFieldInsert>("zText", "y", v.a),
         "ConstructorFieldInsert(zText.y,A)", "ConstructorFieldRemove(zText.y,A)"},
        {XTypePatchKind::CONSTRUCTOR_FIELD_REMOVE, 6, Make<XTypePatchConstructorFieldRemove>("zText", "y", v.a),
         "ConstructorFieldRemove(zText.y,A)", "ConstructorFieldInsert(zText.y,A)"},
        {XTypePatchKind::ARRAY_ELEM, 7, Make<XTypePatchArrayElem>(3, replace()), "ArrayElem(3,Replace(A->B))",
         "ArrayElem(3,Replace(B->A))"},
        {XTypePatchKind::ARRAY_INSERT, 8, Make<XTypePatchArrayInsert>(0, v.a), "ArrayInsert(0,A)", "ArrayRemove(0,A)"},
        {XTypePatchKind::ARRAY_REMOVE, 9, Make<XTypePatchArrayRemove>(2, v.b), "ArrayRemove(2,B)", "ArrayInsert(2,B)"},
        {XTypePatchKind::MAYBE_ELEM, 10, Make<XTypePatchMaybeElem>(replace()), "MaybeElem(Replace(A->B))",
         "MaybeElem(Replace(B->A))"},
        // The nesting of a change deep inside a document.
        {XTypePatchKind::RECORD_FIELD, 1,
         Make<XTypePatchRecordField>(
             "zavra", "zObjects",
             Make<XTypePatchArrayElem>(3, Make<XTypePatchConstructorField>("zPencil", "localToWorld", replace()))),
         "RecordField(zavra.zObjects,ArrayElem(3,ConstructorField(zPencil.localToWorld,Replace(A->B))))",
         "RecordField(zavra.zObjects,ArrayElem(3,ConstructorField(zPencil.localToWorld,Replace(B->A))))"},
    };
    for (const Case& c : cases) {
        // Every row runs through the same assertions, so the trace is what tells which row failed.
        SCOPED_TRACE(c.described);
        EXPECT_EQ(c.patch->GetKind(), c.kind);
        EXPECT_EQ(static_cast<int>(c.patch->GetKind()), c.code);
        EXPECT_EQ(Describe(*c.patch, v), c.described);
        const XTypePatchPtr inverse = c.patch->Invert();
        // Inverting must give a new object, and so must inverting twice, even though the second
        // result describes the same change as the original.
        EXPECT_NE(inverse.get(), c.patch.get());
        EXPECT_EQ(Describe(*inverse, v), c.inverse);
        const XTypePatchPtr twice = inverse->Invert();
        EXPECT_NE(twice.get(), c.patch.get());
        EXPECT_EQ(twice->GetKind(), c.patch->GetKind());
        EXPECT_EQ(Describe(*twice, v), c.described);
        // Inverting leaves the original as it was.
        EXPECT_EQ(Describe(*c.patch, v), c.described);
    }
}

TEST(XTypePatchTest, ReleasingTheOuterPatchReleasesTheChain)
{
    Values v;
    const auto pair = shared_ptr<XTypePatchReplace::Pair>(new XTypePatchReplace::Pair(v.a, v.b));
    // Taken after the pair is built, so the pair's own hold on A is already counted and only the
    // patches made below can change the number.
    const long before = v.a.use_count();
    {
        const XTypePatchPtr chain = Make<XTypePatchRecordField>(
            "r", "f", Make<XTypePatchMaybeElem>(Make<XTypePatchArrayElem>(0, Make<XTypePatchReplace>(pair))));
        const XTypePatchPtr inverse = chain->Invert();
        // The two holders are the local variable and the innermost patch of chain. A count of 3
        // would mean the inverse had kept the same pair.
        EXPECT_EQ(pair.use_count(), 2);       // the inverse has a pair of its own
        EXPECT_EQ(v.a.use_count(), before + 1); // ...sharing the values
    }
    // Both chains are gone here. If any of the four nested levels failed to release the next, the
    // count would still be 2.
    EXPECT_EQ(pair.use_count(), 1);
    EXPECT_EQ(v.a.use_count(), before);
}

TEST(XTypePatchTest, MissingPartsAreRefusedWhenBuilt)
{
    // Refusing null at construction matters because users of a patch, such as Describe above,
    // dereference the pair or inner patch without checking.
    EXPECT_THROW(XTypePatchReplace(shared_ptr<XTypePatchReplace::Pair>()), std::invalid_argument);
    EXPECT_THROW(XTypePatchRecordField("r", "f", XTypePatchPtr()), std::invalid_argument);
    EXPECT_THROW(XTypePatchConstructorField("c", "f", XTypePatchPtr()), std::invalid_argument);
    EXPECT_THROW(XTypePatchArrayElem(0, XTypePatchPtr()), std::invalid_argument);
    // Braces are needed: with parentheses the statement would parse as the declaration of a
    // function named XTypePatchPtr, and nothing would be constructed or thrown.
    EXPECT_THROW(XTypePatchMaybeElem{XTypePatchPtr()}, std::invalid_argument);
}

}  // namespace xtype_patch_test
} // namespace zdom2
