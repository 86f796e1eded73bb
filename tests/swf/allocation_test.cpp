// Counts from a file never make the reader allocate far more than the file
// holds: crafted style arrays, gradients, fonts, texts and bitmap tags whose
// counts and lengths promise much more than their bytes. The whole test
// binary's operator new is counted while a measurement runs.
#include "SwfFixture.h"

#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/font/DEFINETEXT.h"
#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/PLACEOBJECT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace allocation_test {

std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocated{0};

}  // namespace allocation_test

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (allocation_test::gCounting.load(std::memory_order_relaxed))
        allocation_test::gAllocated.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace allocation_test {

using swftest::BitWriter;
using swftest::Bytes;

// Bytes allocated (every allocation, freed or not) while `work` runs.
uint64_t AllocatedBy(const std::function<void()>& work) {
    gAllocated = 0;
    gCounting = true;
    work();
    gCounting = false;
    return gAllocated.load();
}

// Walks every tag of the file the way the converter would: parse, then read
// shape records and bulk data from the body window.
void ReadEverything(const Bytes& file) {
    swftest::OpenedFile opened(file);
    for (int i = 0; i < 100000; ++i) {
        xvg::swf::TagAndBody next = opened.reader.NextTag();
        if (auto* shape = dynamic_cast<xvg::swf::DEFINESHAPE*>(next.tag.get())) {
            xvg::swf::ReadShapeRecords(shape->shape, *next.body);
        } else if (auto* jpeg = dynamic_cast<xvg::swf::DEFINEBITSJPEG*>(next.tag.get())) {
            xvg::swf::ReadImageData(*jpeg, *next.body);
            xvg::swf::ReadAlphaData(*jpeg, *next.body, 1 << 20);
        }
        if (next.tag->code == 0 || opened.reader.IsEnd()) break;
    }
}

// A DefineShape3 whose fill style array holds `count` gradient fills of no
// gradient records: three bytes each (type, empty matrix, gradient header).
Bytes EmptyGradientFills(uint32_t count) {
    BitWriter w;
    w.U16(1);
    swftest::WriteRect(w, {0, 100, 0, 100, std::nullopt});
    w.U8(0xFF).U16(count);
    for (uint32_t i = 0; i < count; ++i) {
        w.U8(0x10);
        swftest::WriteMatrix(w, {});
        w.Align().UB(0, 2).UB(0, 2).UB(0, 4);
    }
    w.U8(0).UB(0, 4).UB(0, 4).UB(0, 6);
    return swftest::FileOfTags(swftest::Tag(32, w.Take(), true));
}

// The same fills, repeated in new-styles records inside the shape records.
Bytes EmptyGradientNewStyles(uint32_t records, uint32_t fillsEach) {
    BitWriter w;
    w.U16(1);
    swftest::WriteRect(w, {0, 100, 0, 100, std::nullopt});
    w.U8(0).U8(0).UB(0, 4).UB(0, 4);
    for (uint32_t r = 0; r < records; ++r) {
        w.UB(0, 1).UB(0x10, 5);
        w.U8(0xFF).U16(fillsEach);
        for (uint32_t i = 0; i < fillsEach; ++i) {
            w.U8(0x10);
            swftest::WriteMatrix(w, {});
            w.Align().UB(0, 2).UB(0, 2).UB(0, 4);
        }
        w.U8(0).UB(0, 4).UB(0, 4);
    }
    w.UB(0, 6);
    return swftest::FileOfTags(swftest::Tag(32, w.Take(), true));
}

// `copies` DefineFont2 tags that each promise 65535 glyphs in 20 bytes.
Bytes FontsPromisingGlyphs(int copies, uint8_t flags) {
    Bytes tags;
    for (int i = 0; i < copies; ++i) {
        BitWriter w;
        w.U16(static_cast<uint32_t>(i)).U8(flags).U8(0).U8(0).U16(65535);
        w.Raw(Bytes(12, 0));
        tags = swftest::Concat({tags, swftest::Tag(48, w.Take())});
    }
    return swftest::FileOfTags(tags);
}

// DefineFont tags whose first offset promises 32767 glyphs.
Bytes FontsPromisingGlyphsV1(int copies) {
    Bytes tags;
    for (int i = 0; i < copies; ++i) {
        BitWriter w;
        w.U16(static_cast<uint32_t>(i)).U16(0xFFFE).U16(4).U16(6);
        tags = swftest::Concat({tags, swftest::Tag(10, w.Take())});
    }
    return swftest::FileOfTags(tags);
}

// A DefineText whose records each promise 255 glyph entries of `bits` bits
// (glyph bits plus advance bits, split evenly).
Bytes TextOfDenseRecords(int records, int bits) {
    BitWriter w;
    w.U16(1);
    swftest::WriteRect(w, {0, 100, 0, 100, std::nullopt});
    swftest::WriteMatrix(w, {});
    w.U8(static_cast<uint32_t>(bits - bits / 2)).U8(static_cast<uint32_t>(bits / 2));
    for (int r = 0; r < records; ++r) {
        w.U8(0x80).U8(255);
        for (int i = 0; i < 255 && bits > 0; ++i) w.UB(0, bits - bits / 2).UB(0, bits / 2);
        w.Align();
    }
    w.U8(0);
    return swftest::FileOfTags(swftest::Tag(11, w.Take(), true));
}

// DefineBitsJPEG3 tags whose alpha offset and declared length promise
// megabytes of image in a few bytes.
Bytes JpegsPromisingData(int copies) {
    Bytes tags;
    for (int i = 0; i < copies; ++i) {
        BitWriter w;
        w.U16(static_cast<uint32_t>(i)).U32(0x7FFFFFFF).Raw({0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0});
        tags = swftest::Concat({tags, swftest::Tag(35, w.Take())});
    }
    return swftest::FileOfTags(tags);
}

// PlaceObject3 tags that each promise 255 filters (and gradient filters
// 255 colours) in a few bytes.
Bytes PlacementsPromisingFilters(int copies, uint8_t filterId) {
    Bytes tags;
    const Bytes tag = swftest::Tag(70, {0x00, 0x01, 1, 0, 0xFF, filterId, 0xFF});
    for (int i = 0; i < copies; ++i) tags.insert(tags.end(), tag.begin(), tag.end());
    return swftest::FileOfTags(tags);
}

TEST(ReaderAllocation, StaysWithinASmallMultipleOfTheFile) {
    struct Case {
        const char* name;
        Bytes file;
        // Bytes of memory per byte of file. Texts are the costliest: a
        // glyph entry takes 8 bytes of model and can be packed into a bit of
        // file, a text record 48 bytes from two bytes of file. A tag's own
        // objects (the tag, its body window) take some 300 bytes, however
        // short the tag, and are counted again for every tag.
        uint64_t perByte;
    };
    const Case cases[] = {
        {"emptyGradientFills", EmptyGradientFills(65535), 32},
        {"emptyGradientsInNewStyles", EmptyGradientNewStyles(64, 2000), 32},
        {"fontsPromisingGlyphs", FontsPromisingGlyphs(8000, 0x80), 32},
        {"fontsPromisingWideGlyphs", FontsPromisingGlyphs(8000, 0x8C), 32},
        {"fontsPromisingGlyphsV1", FontsPromisingGlyphsV1(8000), 32},
        {"textOfZeroBitEntries", TextOfDenseRecords(60000, 0), 72},
        {"textOfOneBitEntries", TextOfDenseRecords(4000, 1), 72},
        {"jpegsPromisingData", JpegsPromisingData(8000), 32},
        {"placementsPromisingFilters", PlacementsPromisingFilters(20000, 6), 64},
        {"placementsPromisingGradientFilters", PlacementsPromisingFilters(20000, 4), 64},
    };
    for (const Case& c : cases) {
        const uint64_t allocated = AllocatedBy([&] { ReadEverything(c.file); });
        // Fixed costs (stream blocks, the inflater, read chunks) aside.
        EXPECT_LE(allocated, c.perByte * c.file.size() + (1u << 20))
            << c.name << ": " << allocated << " bytes for a file of " << c.file.size();
    }
}

}  // namespace allocation_test
