// Surface filters of placements: every kind, the bytes each consumes, and
// unknown ids.
#include "SwfFixture.h"

#include "swf/reader/FILTER.h"

#include <gtest/gtest.h>

namespace filter_test {

using swftest::BitWriter;
using swftest::Bytes;

// A null entry in the list stands for a filter id the reader does not know. The consumed count
// includes the list's leading count byte.
struct Read {
    std::vector<std::unique_ptr<xvg::swf::FILTER>> filters;
    int32_t consumed;
    uint8_t next;  // the byte after the list
};

// A marker byte is put behind the list. A reader that takes too many or too few bytes then shows
// up twice, in the position and in the byte read next. The position must be taken first, since
// reading the marker moves it. The input bytes and the stream end with this call, so the filters
// must own what they hold.
Read ReadList(const Bytes& list) {
    const Bytes bytes = swftest::Concat({list, Bytes{0x5C}});
    xvg::StreamReader reader(bytes.data(), bytes.size());
    xvg::Stream stream(&reader);
    Read r;
    r.filters = xvg::swf::ReadFilterList(stream);
    r.consumed = stream.Tell();
    r.next = stream.ReadUI8();
    return r;
}

// The returned reference points into the given result, which has to outlive it. An index beyond
// the list throws from at(), and a filter of another type fails the expectation.
template <typename T>
const T& As(const Read& r, size_t i = 0) {
    const T* f = dynamic_cast<const T*>(r.filters.at(i).get());
    EXPECT_NE(f, nullptr);
    return *f;
}

// The body size is counted by hand without the id. For the drop shadow: 4 colour bytes, four
// 4-byte fixed values, a 2-byte strength and a flags byte make 23.
TEST(Filters, EveryKindConsumesItsBytes) {
    struct Case {
        const char* name;
        std::function<void(BitWriter&)> body;  // after the id
        uint8_t id;
        int32_t bodyBytes;
        std::function<void(const Read&)> check;
    };
    const Case cases[] = {
        {"dropShadow",
         [](BitWriter& w) { w.Raw({1, 2, 3, 4}).Fixed(4).Fixed(5).Fixed(0.5).Fixed(6).Fixed8(1.5).U8(0xE1); }, 0, 23,
         [](const Read& r) {
             const auto& f = As<xvg::swf::DROPSHADOWFILTER>(r);
             EXPECT_EQ(f.color, (xvg::swf::RGBA{1, 2, 3, 4}));
             EXPECT_FLOAT_EQ(f.blurY, 5.0f);
             EXPECT_FLOAT_EQ(f.angle, 0.5f);
             EXPECT_FLOAT_EQ(f.strength, 1.5f);
             // 0xE1 is 1110 0001 in binary: the top three bits are these switches and the low five
             // the passes, here 1.
             EXPECT_TRUE(f.innerShadow && f.knockout && f.compositeSource);
             EXPECT_EQ(f.passes, 1);
         }},
        {"blur", [](BitWriter& w) { w.Fixed(2).Fixed(-3).U8(0x18); }, 1, 9,
         [](const Read& r) {
             const auto& f = As<xvg::swf::BLURFILTER>(r);
             EXPECT_FLOAT_EQ(f.blurX, 2.0f);
             EXPECT_FLOAT_EQ(f.blurY, -3.0f);
             // Blur keeps its passes in the upper five bits, unlike the shadow and the glow: 0x18
             // shifted right by 3 is 3.
             EXPECT_EQ(f.passes, 3);
         }},
        {"glow", [](BitWriter& w) { w.Raw({5, 6, 7, 8}).Fixed(1).Fixed(2).Fixed8(2).U8(0x41); }, 2, 15,
         [](const Read& r) {
             const auto& f = As<xvg::swf::GLOWFILTER>(r);
             EXPECT_EQ(f.color.alpha, 8);
             // In 0x41 the top bit is clear and the next one set, so the two expectations would
             // catch swapped switches.
             EXPECT_FALSE(f.innerGlow);
             EXPECT_TRUE(f.knockout);
             EXPECT_EQ(f.passes, 1);
         }},
        {"bevel",
         [](BitWriter& w) { w.Raw({1, 1, 1, 1, 2, 2, 2, 2}).Fixed(1).Fixed(2).Fixed(3).Fixed(4).Fixed8(1).U8(0x1F); },
         3, 27,
         [](const Read& r) {
             const auto& f = As<xvg::swf::BEVELFILTER>(r);
             // The highlight is the second colour in the stream, and the value 2 tells it from the
             // first.
             EXPECT_EQ(f.highlightColor.red, 2);
             EXPECT_FLOAT_EQ(f.distance, 4.0f);
             EXPECT_TRUE(f.onTop);
             EXPECT_FALSE(f.compositeSource);
             // Bevel has a fourth switch, 0x10, which leaves four bits for the passes: 0x1F gives
             // onTop and 15.
             EXPECT_EQ(f.passes, 15);
         }},
        {"gradientGlow",
         [](BitWriter& w) {
             // The colours come together first and the ratios after them, not in pairs, so three
             // stops take 12 and then 3 bytes.
             w.U8(3).Raw({1, 0, 0, 255, 0, 1, 0, 255, 0, 0, 1, 255}).Raw({0, 128, 255});
             w.Fixed(1).Fixed(1).Fixed(45).Fixed(2).Fixed8(1).U8(0x12);
         },
         4, 1 + 12 + 3 + 19,
         [](const Read& r) {
             const auto& f = As<xvg::swf::GRADIENTGLOWFILTER>(r);
             EXPECT_EQ(f.kind, 4);
             EXPECT_EQ(f.numColors, 3);
             ASSERT_EQ(f.colors.size(), 3u);
             EXPECT_EQ(f.colors[2].blue, 1);
             EXPECT_EQ(f.ratios[1], 128);
             EXPECT_FLOAT_EQ(f.angle, 45.0f);
             EXPECT_EQ(f.passes, 2);
         }},
        {"gradientBevel",
         [](BitWriter& w) {
             w.U8(3).Raw({1, 0, 0, 255, 0, 1, 0, 255, 0, 0, 1, 255}).Raw({0, 128, 255});
             w.Fixed(1).Fixed(1).Fixed(45).Fixed(2).Fixed8(1).U8(0x12);
         },
         7, 1 + 12 + 3 + 19,
         [](const Read& r) {
             // The byte layout is the same as for the gradient glow, so the id alone decides which
             // type is built.
             const auto& f = As<xvg::swf::GRADIENTBEVELFILTER>(r);
             EXPECT_EQ(f.kind, 7);
             EXPECT_EQ(f.ratios[2], 255);
         }},
        {"convolution3x3",
         [](BitWriter& w) {
             w.U8(3).U8(3).Float(9.0f).Float(0.25f);
             // The values run from -4 to 4, so the last entry, 8 - 4, shows that the nine floats
             // were read in order.
             for (int i = 0; i < 9; ++i) w.Float(static_cast<float>(i) - 4.0f);
             w.Raw({1, 2, 3, 4}).U8(0x03);
         },
         5, 2 + 8 + 36 + 4 + 1,
         [](const Read& r) {
             const auto& f = As<xvg::swf::CONVOLUTIONFILTER>(r);
             EXPECT_EQ(f.matrixX, 3);
             EXPECT_FLOAT_EQ(f.divisor, 9.0f);
             EXPECT_FLOAT_EQ(f.bias, 0.25f);
             ASSERT_EQ(f.matrix.size(), 9u);
             EXPECT_FLOAT_EQ(f.matrix[8], 4.0f);
             EXPECT_EQ(f.defaultColor.alpha, 4);
             EXPECT_TRUE(f.clamp && f.preserveAlpha);
         }},
        {"colorMatrix",
         [](BitWriter& w) {
             // The body is just twenty floats, 80 bytes, with no flags or passes byte after them.
             // The last value is 19 * 0.5 = 9.5.
             for (int i = 0; i < 20; ++i) w.Float(static_cast<float>(i) * 0.5f);
         },
         6, 80,
         [](const Read& r) {
             const auto& f = As<xvg::swf::COLORMATRIXFILTER>(r);
             EXPECT_FLOAT_EQ(f.matrix[0], 0.0f);
             EXPECT_FLOAT_EQ(f.matrix[19], 9.5f);
         }},
    };
    for (const Case& c : cases) {
        BitWriter w;
        w.U8(1).U8(c.id);
        c.body(w);
        const Read r = ReadList(w.Take());
        // These assertions must precede the check, which dereferences the first filter.
        ASSERT_EQ(r.filters.size(), 1u) << c.name;
        ASSERT_NE(r.filters[0], nullptr) << c.name;
        EXPECT_EQ(r.filters[0]->kind, c.id) << c.name;
        // The 2 covers the count byte and the filter id.
        EXPECT_EQ(r.consumed, 2 + c.bodyBytes) << c.name;
        EXPECT_EQ(r.next, 0x5C) << c.name;
        c.check(r);
    }
}

TEST(Filters, EmptyListAndUnknownIds) {
    const Read none = ReadList({0});
    EXPECT_TRUE(none.filters.empty());
    EXPECT_EQ(none.consumed, 1);

    // An unknown id leaves an empty entry and consumes only itself; the
    // next filter is read from the following byte.
    BitWriter w;
    // The count is 2, then comes id 8 with nothing after it, then a blur of nine bytes. If a body
    // were skipped for id 8, the blur's own id would be lost and the marker missed.
    w.U8(2).U8(8).U8(1).Fixed(1).Fixed(1).U8(0x08);
    const Read mixed = ReadList(w.Take());
    ASSERT_EQ(mixed.filters.size(), 2u);
    EXPECT_EQ(mixed.filters[0], nullptr);
    ASSERT_NE(mixed.filters[1], nullptr);
    EXPECT_EQ(mixed.filters[1]->kind, 1);
    EXPECT_EQ(mixed.next, 0x5C);
}

TEST(Filters, HugeConvolutionMatricesStopWithTheBytes) {
    // 255 convolution filters each promising 255 x 255 values, with no bytes
    // behind them.
    Bytes list = {255};
    // Three filter headers of 11 bytes follow the count, 34 bytes in total. One full matrix would
    // need 65025 floats, about 260 KB, so storage must grow with the bytes present and not with
    // the promised size.
    for (int i = 0; i < 3; ++i) {
        const Bytes one = {5, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};
        list.insert(list.end(), one.begin(), one.end());
    }
    const Bytes bytes = list;
    xvg::StreamReader reader(bytes.data(), bytes.size());
    // The window is given the size of the data, so reads have a known end at which the list and
    // the matrices can stop.
    xvg::Stream window(&reader, bytes.size());
    auto filters = xvg::swf::ReadFilterList(window);
    // The list, too, ends with the bytes: no more filters than bytes.
    EXPECT_GE(filters.size(), 1u);
    EXPECT_LE(filters.size(), bytes.size());
    size_t values = 0;
    for (const auto& f : filters)
        if (auto* c = dynamic_cast<const xvg::swf::CONVOLUTIONFILTER*>(f.get())) values += c->matrix.size();
    // The bound is generous, as a float takes four bytes. It fails as soon as one matrix is sized
    // from its declared dimensions.
    EXPECT_LE(values, bytes.size());
}

}  // namespace filter_test
