/*
 * Supplies the traits that let one test body run over many optional types. A test takes a case as
 * its type parameter, builds values with Just and Nothing, reads them back through the live or
 * data class and passes the result to Expect with the same index. The two base templates carry
 * what depends on the element category: the class aliases, the kPrimitive switch and the text
 * thrown when Nothing is read. The primitive cases add a record and a data value of a wrong kind
 * together with the text each must give, while the record and sum cases add Read and Write for a
 * field inside the element. The cases hold no state, so every call builds its value anew.
 */
#pragma once

// The optional types under test, one case per element category and kind:
// each names its live, data and interface classes, gives two different
// element values (0 and 1) as data values and checks a FromJust result
// against them, and says what a wrong element kind looks like. Expected
// texts are written out here, not taken from the code.

#include "types/fixtures/FigureData.h"
#include "types/fixtures/GadgetData.h"
#include "zdom2/mirror/MirrorMaybeBool.h"
#include "zdom2/mirror/MirrorMaybeColor.h"
#include "zdom2/mirror/MirrorMaybeDouble.h"
#include "zdom2/mirror/MirrorMaybeFigure.h"
#include "zdom2/mirror/MirrorMaybeFillType.h"
#include "zdom2/mirror/MirrorMaybeGadget.h"
#include "zdom2/mirror/MirrorMaybeRectangle.h"
#include "zdom2/mirror/MirrorMaybeRef.h"
#include "zdom2/mirror/MirrorMaybeString.h"
#include "zdom2/mirror/MirrorMaybeTransform2D.h"
#include "zdom2/types/MaybeBool.h"
#include "zdom2/types/MaybeBoolData.h"
#include "zdom2/types/MaybeColor.h"
#include "zdom2/types/MaybeColorData.h"
#include "zdom2/types/MaybeDouble.h"
#include "zdom2/types/MaybeDoubleData.h"
#include "zdom2/types/MaybeFigure.h"
#include "zdom2/types/MaybeFigureData.h"
#include "zdom2/types/MaybeFillType.h"
#include "zdom2/types/MaybeFillTypeData.h"
#include "zdom2/types/MaybeGadget.h"
#include "zdom2/types/MaybeGadgetData.h"
#include "zdom2/types/MaybeRectangle.h"
#include "zdom2/types/MaybeRectangleData.h"
#include "zdom2/types/MaybeRef.h"
#include "zdom2/types/MaybeRefData.h"
#include "zdom2/types/MaybeString.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/MaybeTransform2D.h"
#include "zdom2/types/MaybeTransform2DData.h"

#include <gtest/gtest.h>

#include <string>

namespace zdom2::maybe_cases {

// Reading an element out of Nothing fails with a text that depends on the element category and not
// on the type, so two constants serve every case. Being constexpr, they are local to each source
// file that includes this header.
constexpr const char* kPrimitiveNothing = "GetMaybePrimitiveElem called on Nothing";
constexpr const char* kNonPrimitiveNothing = "GetMaybeNonPrimitiveElem called on Nothing";

// What the primitive cases share: two values of the element type, and the
// element records and data values of another kind whose reads must fail.
template <typename LiveT, typename DataT, typename InterfaceT, typename PatchT, typename E>
struct PrimitiveCase {
    using Live = LiveT;
    using Data = DataT;
    using Interface = InterfaceT;
    using Patch = PatchT;
    using Element = E;
    // Known at compile time, so a shared test can use if constexpr to leave out code that only the
    // other category can compile.
    static constexpr bool kPrimitive = true;
    static constexpr const char* kNothingText = kPrimitiveNothing;
};

// Holds the pattern the other primitive cases follow. Value is the single source of the samples:
// Just wraps it and Expect compares with it, so changing a sample there changes both sides
// together.
struct StringCase : PrimitiveCase<MaybeString, MaybeStringData, IMaybeString, MaybeStringPatch, std::string> {
    static constexpr const char* kName = "MaybeString";
    // The pointer's type is deduced, as each mirror function has its own signature. This works
    // only while the name isn't overloaded.
    static constexpr auto kMirror = &MirrorMaybeString;
    // The first text has 13 characters and fits the inline buffer of the common standard
    // libraries; the second has 42 and doesn't. Both ways of storing a string are therefore
    // exercised.
    static std::string Value(int i) { return i == 0 ? "first caption" : "a second caption, long enough for the heap"; }
    static shared_ptr<MaybeStringData> Just(int i) { return CreateJustMaybeStringData(Value(i)); }
    static shared_ptr<MaybeStringData> Nothing() { return CreateNothingMaybeStringData(); }
    static void Expect(const std::string& got, int i) { EXPECT_EQ(got, Value(i)); }
    // Both a reference and a string hold a string; only the kind differs.
    static shared_ptr<XTypeRecord> OtherKindRecord() { return zdom2::make_shared<XRefRecord>(Value(0)); }
    // Carries the same text as Value(0), so a read that skipped the kind check would return a
    // value that looks right.
    static shared_ptr<XTypeData> OtherKindData() { return shared_ptr<XTypeData>(new XRefData(Value(0))); }
    static constexpr const char* kLiveKindText = "XConvert::CheckXString: GetTag() != XTypeTag::STRING";
    static constexpr const char* kDataKindText = "XConvert::CheckXString: GetTag() != XTypeTag::STRING";
};

// The mirror image of the string case, with a string as the wrong kind. Together the two show that
// neither kind is accepted for the other.
struct RefCase : PrimitiveCase<MaybeRef, MaybeRefData, IMaybeRef, MaybeRefPatch, std::string> {
    static constexpr const char* kName = "MaybeRef";
    static constexpr auto kMirror = &MirrorMaybeRef;
    static std::string Value(int i) { return i == 0 ? "0f3a9c" : "7be001"; }
    static shared_ptr<MaybeRefData> Just(int i) { return CreateJustMaybeRefData(Value(i)); }
    static shared_ptr<MaybeRefData> Nothing() { return CreateNothingMaybeRefData(); }
    static void Expect(const std::string& got, int i) { EXPECT_EQ(got, Value(i)); }
    static shared_ptr<XTypeRecord> OtherKindRecord() { return zdom2::make_shared<XStringRecord>(Value(0)); }
    static shared_ptr<XTypeData> OtherKindData() { return shared_ptr<XTypeData>(new XStringData(Value(0))); }
    static constexpr const char* kLiveKindText = "XConvert::CheckXRef: GetTag() != XTypeTag::REF";
    static constexpr const char* kDataKindText = "XConvert::CheckXRef: GetTag() != XTypeTag::REF";
};

// An unknown text keeps its text under code 0.
struct FillTypeCase : PrimitiveCase<MaybeFillType, MaybeFillTypeData, IMaybeFillType, MaybeFillTypePatch, FillType> {
    static constexpr const char* kName = "MaybeFillType";
    static constexpr auto kMirror = &MirrorMaybeFillType;
    // The first text is one the enum knows, the second one it doesn't.
    static FillType Value(int i) { return FillType::FromString(i == 0 ? "radial" : "conic"); }
    static shared_ptr<MaybeFillTypeData> Just(int i) { return CreateJustMaybeFillTypeData(Value(i)); }
    static shared_ptr<MaybeFillTypeData> Nothing() { return CreateNothingMaybeFillTypeData(); }
    static void Expect(const FillType& got, int i)
    {
        // The code alone can't confirm the second value, since every unknown text has code 0; the
        // text has to be compared as well.
        EXPECT_EQ(got.GetCode(), i == 0 ? 2 : 0);
        EXPECT_EQ(got.ToString(), i == 0 ? "radial" : "conic");
    }
    // A string with the text of a known fill type must still be refused: the kind decides, not
    // whether the text could be converted.
    static shared_ptr<XTypeRecord> OtherKindRecord() { return zdom2::make_shared<XStringRecord>("radial"); }
    static shared_ptr<XTypeData> OtherKindData() { return shared_ptr<XTypeData>(new XStringData("radial")); }
    // The one kind whose record read has a name of its own.
    static constexpr const char* kLiveKindText = "XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM";
    // Differs from the live text in the name of the check, so a test has to pick the constant that
    // matches the class it reads.
    static constexpr const char* kDataKindText = "XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM";
};

struct DoubleCase : PrimitiveCase<MaybeDouble, MaybeDoubleData, IMaybeDouble, MaybeDoublePatch, double> {
    static constexpr const char* kName = "MaybeDouble";
    static constexpr auto kMirror = &MirrorMaybeDouble;
    // Neither value survives a trip through float: 0.1 would come back slightly off, and -1e300 is
    // far outside float's range.
    static double Value(int i) { return i == 0 ? 0.1 : -1e300; }
    static shared_ptr<MaybeDoubleData> Just(int i) { return CreateJustMaybeDoubleData(Value(i)); }
    static shared_ptr<MaybeDoubleData> Nothing() { return CreateNothingMaybeDoubleData(); }
    // Compares exactly, without a tolerance, because the value is only stored and read back, never
    // computed.
    static void Expect(double got, int i) { EXPECT_EQ(got, Value(i)); }
    // An int converts to double without complaint in C++, so this makes sure that the read goes by
    // the record's kind.
    static shared_ptr<XTypeRecord> OtherKindRecord() { return zdom2::make_shared<XIntRecord>(1); }
    static shared_ptr<XTypeData> OtherKindData() { return shared_ptr<XTypeData>(new XIntData(1)); }
    static constexpr const char* kLiveKindText = "XConvert::CheckXDouble: GetTag() != XTypeTag::DOUBLE";
    static constexpr const char* kDataKindText = "XConvert::CheckXDouble: GetTag() != XTypeTag::DOUBLE";
};

struct BoolCase : PrimitiveCase<MaybeBool, MaybeBoolData, IMaybeBool, MaybeBoolPatch, bool> {
    static constexpr const char* kName = "MaybeBool";
    static constexpr auto kMirror = &MirrorMaybeBool;
    // Index 0 is true and index 1 is false. The false sample matters, because a Just holding false
    // must not be mistaken for Nothing.
    static bool Value(int i) { return i == 0; }
    static shared_ptr<MaybeBoolData> Just(int i) { return CreateJustMaybeBoolData(Value(i)); }
    static shared_ptr<MaybeBoolData> Nothing() { return CreateNothingMaybeBoolData(); }
    static void Expect(bool got, int i) { EXPECT_EQ(got, Value(i)); }
    // Taken as a truth value, 1 would equal Value(0), so only the kind check can tell the two
    // apart.
    static shared_ptr<XTypeRecord> OtherKindRecord() { return zdom2::make_shared<XIntRecord>(1); }
    static shared_ptr<XTypeData> OtherKindData() { return shared_ptr<XTypeData>(new XIntData(1)); }
    static constexpr const char* kLiveKindText = "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL";
    static constexpr const char* kDataKindText = "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL";
};

struct ColorCase : PrimitiveCase<MaybeColor, MaybeColorData, IMaybeColor, MaybeColorPatch, zavra::Color> {
    static constexpr const char* kName = "MaybeColor";
    static constexpr auto kMirror = &MirrorMaybeColor;
    // Every component is a sum of powers of two that float holds exactly, so plain equality is
    // enough.
    static zavra::Color Value(int i) { return i == 0 ? zavra::Color(1, 0.5f, 0.25f, 1) : zavra::Color(0, 0, 0, 0.125f); }
    static shared_ptr<MaybeColorData> Just(int i) { return CreateJustMaybeColorData(Value(i)); }
    static shared_ptr<MaybeColorData> Nothing() { return CreateNothingMaybeColorData(); }
    static void Expect(const zavra::Color& got, int i) { EXPECT_EQ(got, Value(i)); }
    static shared_ptr<XTypeRecord> OtherKindRecord() { return zdom2::make_shared<XDoubleRecord>(1.0); }
    static shared_ptr<XTypeData> OtherKindData() { return shared_ptr<XTypeData>(new XDoubleData(1.0)); }
    static constexpr const char* kLiveKindText = "XConvert::CheckXColor: GetTag() != XTypeTag::COLOR";
    static constexpr const char* kDataKindText = "XConvert::CheckXColor: GetTag() != XTypeTag::COLOR";
};

// A rectangle and a transform are both four doubles; only the kind differs.
struct RectangleCase
    : PrimitiveCase<MaybeRectangle, MaybeRectangleData, IMaybeRectangle, MaybeRectanglePatch, zavra::Rectangle> {
    static constexpr const char* kName = "MaybeRectangle";
    static constexpr auto kMirror = &MirrorMaybeRectangle;
    // The first rectangle has four different numbers, so two swapped fields would be noticed. The
    // second brings in a negative number and zeros.
    static zavra::Rectangle Value(int i) { return i == 0 ? zavra::Rectangle(1, 2, 3, 4) : zavra::Rectangle(-5, 0, 0, 9); }
    static shared_ptr<MaybeRectangleData> Just(int i) { return CreateJustMaybeRectangleData(Value(i)); }
    static shared_ptr<MaybeRectangleData> Nothing() { return CreateNothingMaybeRectangleData(); }
    static void Expect(const zavra::Rectangle& got, int i) { EXPECT_EQ(got, Value(i)); }
    // Holds the same four numbers as Value(0), so a read that ignored the kind would look correct.
    static shared_ptr<XTypeRecord> OtherKindRecord() { return zdom2::make_shared<XTransform2DRecord>(zavra::Transform2D(1, 2, 3, 4)); }
    static shared_ptr<XTypeData> OtherKindData()
    {
        return shared_ptr<XTypeData>(new XTransform2DData(zavra::Transform2D(1, 2, 3, 4)));
    }
    static constexpr const char* kLiveKindText = "XConvert::CheckXRectangle: GetTag() != XTypeTag::RECTANGLE";
    static constexpr const char* kDataKindText = "XConvert::CheckXRectangle: GetTag() != XTypeTag::RECTANGLE";
};

// The counterpart of the rectangle case: each uses the other's type as its wrong kind.
struct Transform2DCase : PrimitiveCase<MaybeTransform2D, MaybeTransform2DData, IMaybeTransform2D,
                                       MaybeTransform2DPatch, zavra::Transform2D> {
    static constexpr const char* kName = "MaybeTransform2D";
    static constexpr auto kMirror = &MirrorMaybeTransform2D;
    static zavra::Transform2D Value(int i)
    {
        // The four numbers of the first sample all differ, so a swapped pair can't go unnoticed.
        // The second has zeros and a negative number.
        return i == 0 ? zavra::Transform2D(10, 20, 0.5, 1.25) : zavra::Transform2D(0, 0, 4, -3);
    }
    static shared_ptr<MaybeTransform2DData> Just(int i) { return CreateJustMaybeTransform2DData(Value(i)); }
    static shared_ptr<MaybeTransform2DData> Nothing() { return CreateNothingMaybeTransform2DData(); }
    static void Expect(const zavra::Transform2D& got, int i)
    {
        // The fields are compared one by one, so a failure names the field that differs.
        const zavra::Transform2D want = Value(i);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.scale, want.scale);
        EXPECT_EQ(got.angle, want.angle);
    }
    static shared_ptr<XTypeRecord> OtherKindRecord() { return zdom2::make_shared<XRectangleRecord>(zavra::Rectangle(1, 2, 3, 4)); }
    static shared_ptr<XTypeData> OtherKindData()
    {
        return shared_ptr<XTypeData>(new XRectangleData(zavra::Rectangle(1, 2, 3, 4)));
    }
    static constexpr const char* kLiveKindText = "XConvert::CheckXTransform2D: GetTag() != XTypeTag::TRANSFORM2D";
    static constexpr const char* kDataKindText = "XConvert::CheckXTransform2D: GetTag() != XTypeTag::TRANSFORM2D";
};

// Record and sum elements come back as new element objects; the two values
// differ in the field every element has.
template <typename LiveT, typename DataT, typename InterfaceT, typename PatchT, typename ELiveT>
struct NonPrimitiveCase {
    using Live = LiveT;
    using Data = DataT;
    using Interface = InterfaceT;
    using Patch = PatchT;
    using ELive = ELiveT;
    // There is no wrong-kind sample for these elements. Such a case offers Read and Write instead,
    // to reach a field through the element object.
    static constexpr bool kPrimitive = false;
    static constexpr const char* kNothingText = kNonPrimitiveNothing;
};

// Index i gives a name and a weight of i + 0.5, so 0 is a lamp of 0.5 and 1 a kettle of 1.5. Both
// weights are exact in binary and can be compared with plain equality.
struct GadgetCase : NonPrimitiveCase<MaybeGadget, MaybeGadgetData, IMaybeGadget, MaybeGadgetPatch, Gadget> {
    using EData = GadgetData;
    static constexpr const char* kName = "MaybeGadget";
    static constexpr auto kMirror = &MirrorMaybeGadget;
    static std::string Name(int i) { return i == 0 ? "lamp" : "kettle"; }
    // The temporary gadget lives until the end of the full expression, so the reference stays
    // valid for the whole call.
    static shared_ptr<MaybeGadgetData> Just(int i) { return CreateJustMaybeGadgetData(*GadgetData::Create(Name(i), i + 0.5)); }
    static shared_ptr<MaybeGadgetData> Nothing() { return CreateNothingMaybeGadgetData(); }
    // Takes the interface pointer, so elements from live and from data values go through the same
    // check.
    static void Expect(const shared_ptr<IGadget>& got, int i)
    {
        // A null pointer ends the check here, before it is dereferenced. ASSERT returns from this
        // function only, so the calling test goes on.
        ASSERT_TRUE(got);
        EXPECT_EQ(got->GetName(), Name(i));
        EXPECT_EQ(got->GetWeight(), i + 0.5);
    }
    // The field every element has, read and written through the element.
    static std::string Read(const IGadget& e) { return e.GetName(); }
    // A template, unlike Read, so that SetName is looked up in whatever class the caller passes.
    // The body is compiled only for the classes it is used with.
    template <typename E>
    static void Write(E& e, const std::string& text)
    {
        e.SetName(text);
    }
};

// Besides the label that both samples have, this case checks that the element comes back as the
// class of its kind.
struct FigureCase : NonPrimitiveCase<MaybeFigure, MaybeFigureData, IMaybeFigure, MaybeFigurePatch, Figure> {
    using EData = FigureData;
    static constexpr const char* kName = "MaybeFigure";
    static constexpr auto kMirror = &MirrorMaybeFigure;
    // Value 1 is of a kind the sum type does not list.
    static shared_ptr<FigureData> Element(int i)
    {
        // MakeOther takes the kind first and the label second, as the checks in Expect show.
        return i == 0 ? FigureData::MakeCircle("sun", 3) : FigureData::MakeOther("hexagon", "comb");
    }
    static shared_ptr<MaybeFigureData> Just(int i) { return CreateJustMaybeFigureData(*Element(i)); }
    static shared_ptr<MaybeFigureData> Nothing() { return CreateNothingMaybeFigureData(); }
    static void Expect(const shared_ptr<IFigure>& got, int i)
    {
        ASSERT_TRUE(got);
        // Kind and label are read through the common interface, which works for the unlisted kind
        // too.
        EXPECT_EQ(got->GetKind(), i == 0 ? "circle" : "hexagon");
        EXPECT_EQ(got->GetLabel(), i == 0 ? "sun" : "comb");
        if (i == 0) {
            // The raw pointer is borrowed from got and is valid only while got keeps the element
            // alive.
            const auto* circle = dynamic_cast<const ICircle*>(got.get());
            // Must be an ASSERT, since the next line dereferences the pointer.
            ASSERT_NE(circle, nullptr);
            EXPECT_EQ(circle->GetRadius(), 3);
        } else {
            // The unlisted kind has two generic classes, one live and one for data. Either is
            // accepted, because Expect isn't told which side the element came from.
            EXPECT_TRUE(dynamic_cast<const FigureXConstructor*>(got.get()) ||
                        dynamic_cast<const FigureXConstructorData*>(got.get()));
        }
    }
    // The label is used because every kind of figure has one, so no cast to a particular kind is
    // needed.
    static std::string Read(const IFigure& e) { return e.GetLabel(); }
    template <typename E>
    static void Write(E& e, const std::string& text)
    {
        e.SetLabel(text);
    }
};

} // namespace zdom2::maybe_cases
