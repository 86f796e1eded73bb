/*
 * Checks the typed, string, text and array-length operations of a stream, using a stream in
 * memory. Values are written, the bytes up to the write position are compared with an encoding
 * made separately, and the stream is rewound and read back. Other tests start from prepared bytes,
 * to pin down what damaged or short input returns and which variables it leaves alone. The
 * expected byte orders assume a little-endian machine.
 */
#include "foundation/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/MemoryStream.h"

namespace zavra {
namespace stream_test {

using Bytes = std::vector<uint8_t>;

// The expected encoding, computed by shifting the value's bit pattern rather
// than through the stream's byte-order hooks.
template <typename T>
Bytes Encode(T value, bool bigEndian) {
    uint64_t bits = 0;
    // The value lands in the first bytes of the word, which are its low-order bits only on a
    // little-endian machine; the shifts below depend on that. For 0xBEEF they give EF BE, and
    // reversing yields BE EF for big-endian.
    std::memcpy(&bits, &value, sizeof value);
    Bytes bytes;
    for (size_t i = 0; i < sizeof value; ++i) {
        bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    if (bigEndian) {
        std::reverse(bytes.begin(), bytes.end());
    }
    return bytes;
}

// Takes the bytes from the start up to the current position, so it must be called after the writes
// and before Rewind.
Bytes Written(MemoryStream& stream) {
    return Bytes(stream.GetData(), stream.GetData() + stream.Tell());
}

// One typed operation pair: writes the value, and reads it back into a
// fresh variable, returning whether it came back bit for bit.
struct TypedCase {
    const char* name;
    // Its size is also the count that both the write and the read must return.
    Bytes expected;
    std::function<int32_t(Stream&)> write;
    std::function<bool(Stream&, int32_t&)> readBack;
};

// Callers name T explicitly, so that a literal such as -12345 becomes an int16_t and matches the
// member function pointers. The lambdas capture by copy, because they run after this call has
// returned.
template <typename T>
TypedCase MakeCase(const char* name, T value, bool bigEndian, int32_t (Stream::*write)(T),
                   int32_t (Stream::*read)(T&)) {
    return {name, Encode(value, bigEndian), [=](Stream& s) { return (s.*write)(value); },
            [=](Stream& s, int32_t& count) {
                T back{};
                count = (s.*read)(back);
                // Compares bits, not values: a NaN is unequal to itself, so == would reject a
                // correct round trip.
                return std::memcmp(&back, &value, sizeof value) == 0;
            }};
}

std::vector<TypedCase> TypedCases() {
    std::vector<TypedCase> cases;
    // Runs the list once for each byte order; the flag picks both the expected bytes and the pair
    // of functions under test, which must stay in step.
    for (bool be : {false, true}) {
        const auto e = be;
        cases.push_back(MakeCase<int16_t>("Int16", -12345, e, be ? &Stream::WriteInt16BE : &Stream::WriteInt16LE,
                                          be ? &Stream::ReadInt16BE : &Stream::ReadInt16LE));
        cases.push_back(MakeCase<uint16_t>("UInt16", 0xBEEF, e, be ? &Stream::WriteUInt16BE : &Stream::WriteUInt16LE,
                                           be ? &Stream::ReadUInt16BE : &Stream::ReadUInt16LE));
        cases.push_back(MakeCase<int32_t>("Int32", -2, e, be ? &Stream::WriteInt32BE : &Stream::WriteInt32LE,
                                          be ? &Stream::ReadInt32BE : &Stream::ReadInt32LE));
        cases.push_back(MakeCase<uint32_t>("UInt32", 0x01020304u, e,
                                           be ? &Stream::WriteUInt32BE : &Stream::WriteUInt32LE,
                                           be ? &Stream::ReadUInt32BE : &Stream::ReadUInt32LE));
        // Puts set bits at both ends of the value: 07 comes first and 80 last in little-endian
        // order, so swapped or dropped halves show up.
        cases.push_back(MakeCase<int64_t>("Int64", std::numeric_limits<int64_t>::min() + 7, e,
                                          be ? &Stream::WriteInt64BE : &Stream::WriteInt64LE,
                                          be ? &Stream::ReadInt64BE : &Stream::ReadInt64LE));
        cases.push_back(MakeCase<uint64_t>("UInt64", 0x0102030405060708ull, e,
                                           be ? &Stream::WriteUInt64BE : &Stream::WriteUInt64LE,
                                           be ? &Stream::ReadUInt64BE : &Stream::ReadUInt64LE));
        cases.push_back(MakeCase<float>("Float", -1.5e-3f, e, be ? &Stream::WriteFloatBE : &Stream::WriteFloatLE,
                                        be ? &Stream::ReadFloatBE : &Stream::ReadFloatLE));
        cases.push_back(MakeCase<double>("Double", 6.02214076e23, e,
                                         be ? &Stream::WriteDoubleBE : &Stream::WriteDoubleLE,
                                         be ? &Stream::ReadDoubleBE : &Stream::ReadDoubleLE));
        cases.push_back(MakeCase<float>("FloatNaN", std::numeric_limits<float>::quiet_NaN(), e,
                                        be ? &Stream::WriteFloatBE : &Stream::WriteFloatLE,
                                        be ? &Stream::ReadFloatBE : &Stream::ReadFloatLE));
    }
    // A single byte has no order, and the functions without a suffix are expected to write
    // little-endian, so these cases pass false and stand outside the loop.
    cases.push_back(MakeCase<int8_t>("Int8", -128, false, &Stream::WriteInt8, &Stream::ReadInt8));
    cases.push_back(MakeCase<uint8_t>("UInt8", 0xFE, false, &Stream::WriteUInt8, &Stream::ReadUInt8));
    cases.push_back(MakeCase<int32_t>("Int32 canonical", 1, false, &Stream::WriteInt32, &Stream::ReadInt32));
    cases.push_back(MakeCase<uint32_t>("UInt32 canonical", 0xCAFEBABEu, false, &Stream::WriteUInt32,
                                       &Stream::ReadUInt32));
    cases.push_back(MakeCase<float>("Float canonical", 3.25f, false, &Stream::WriteFloat, &Stream::ReadFloat));
    cases.push_back(MakeCase<double>("Double canonical", 1.0, false, &Stream::WriteDouble, &Stream::ReadDouble));
    return cases;
}

TEST(Stream, TypedWritesProduceTheByteOrderAndReadBack) {
    for (const TypedCase& c : TypedCases()) {
        // Each case gets a fresh stream, so that Written sees the bytes of that case alone.
        MemoryStream stream(4, 4);
        EXPECT_EQ(c.write(stream), static_cast<int32_t>(c.expected.size())) << c.name;
        EXPECT_EQ(Written(stream), c.expected) << c.name;
        stream.Rewind();
        int32_t count = 0;
        EXPECT_TRUE(c.readBack(stream, count)) << c.name;
        EXPECT_EQ(count, static_cast<int32_t>(c.expected.size())) << c.name;
    }
}

TEST(Stream, KnownEncodings) {
    struct Case {
        const char* name;
        std::function<void(Stream&)> write;
        Bytes expected;
    };
    // The bytes are spelled out by hand, so an error in Encode cannot hide one in the stream. The
    // double 1.0 has the bits 3FF0000000000000, so in little-endian order F0 and 3F come last.
    // WriteString puts a four-byte length before the characters and no terminator after them;
    // WriteText and Printf write the characters alone.
    const Case cases[] = {
        {"WriteInt32 1", [](Stream& s) { s.WriteInt32(1); }, {1, 0, 0, 0}},
        {"WriteInt32BE 1", [](Stream& s) { s.WriteInt32BE(1); }, {0, 0, 0, 1}},
        {"WriteDoubleLE 1.0", [](Stream& s) { s.WriteDoubleLE(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"WriteFloatBE 1.0", [](Stream& s) { s.WriteFloatBE(1.0f); }, {0x3F, 0x80, 0, 0}},
        {"WriteString abc", [](Stream& s) { s.WriteString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"WriteString empty", [](Stream& s) { s.WriteString(""); }, {0, 0, 0, 0}},
        {"WriteText", [](Stream& s) { s.WriteText("hi"); }, {'h', 'i'}},
        {"WriteBool", [](Stream& s) { s.WriteBool(true); s.WriteBool(false); }, {1, 0}},
        {"Printf", [](Stream& s) { s.Printf("%d-%s", 42, "x"); }, {'4', '2', '-', 'x'}},
    };
    for (const Case& c : cases) {
        MemoryStream stream(0, 16);
        c.write(stream);
        EXPECT_EQ(Written(stream), c.expected) << c.name;
    }
}

TEST(Stream, StringsRoundTripWithTheirCounts) {
    MemoryStream stream(0, 8);
    // The count includes the four bytes of the length: 4 + 3 = 7, and 4 for an empty string.
    EXPECT_EQ(stream.WriteString("abc"), 7);
    EXPECT_EQ(stream.WriteString(""), 4);
    EXPECT_EQ(stream.WriteString(std::string("a\0b", 3).c_str()), 5);  // stops at the terminator
    stream.Rewind();
    std::string value = "old";
    EXPECT_EQ(stream.ReadString(value), 7);
    EXPECT_EQ(value, "abc");
    // Reading an empty string must clear the "abc" left by the read before it.
    EXPECT_EQ(stream.ReadString(value), 4);
    EXPECT_EQ(value, "");
    EXPECT_EQ(stream.ReadString(value), 5);
    EXPECT_EQ(value, "a");
}

TEST(Stream, ReadBoolTakesAnyNonZeroByteAsTrue) {
    const uint8_t bytes[] = {0, 1, 2, 0xFF};
    MemoryStream stream(bytes, sizeof bytes);
    const bool expected[] = {false, true, true, true};
    for (bool e : expected) {
        // Starts from the opposite of the expected value, so a read that left the variable alone
        // would fail.
        bool value = !e;
        EXPECT_EQ(stream.ReadBool(value), 1);
        EXPECT_EQ(value, e);
    }
}

TEST(Stream, CorruptLengthsFailWithoutAllocating) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t expectedCount;
    };
    // The lengths are little-endian and signed: four FF bytes mean -1, and 7F in the last place
    // makes 2147483647. When the length itself can be read but is refused, the count is 4, for the
    // length alone; when it is cut short, the count is the number of bytes there were.
    const Case cases[] = {
        {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 4},
        {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}, 4},
        {"one more than left", {3, 0, 0, 0, 'a', 'b'}, 4},
        {"short length", {3, 0}, 2},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        // For the empty case data() may be a null pointer, passed along with size 0.
        MemoryStream stream(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        std::string value = "unchanged";
        EXPECT_EQ(stream.ReadString(value), c.expectedCount) << c.name;
        EXPECT_EQ(value, "unchanged") << c.name;
    }
}

TEST(Stream, ArrayLengthsAreCheckedAgainstTheBytesLeft) {
    struct Case {
        const char* name;
        Bytes bytes;
        int64_t elementBytes;
        bool ok;
        int32_t count;
    };
    // A length is accepted when length times element size fits in the bytes after it: 2 * 4 = 8
    // fits in 8, while 3 * 4 = 12 does not. A zero length fits even with nothing left. The last
    // byte 80 in "negative" sets the sign bit.
    const Case cases[] = {
        {"fits", {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, true, 2},
        {"empty array", {0, 0, 0, 0}, 8, true, 0},
        {"too many", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, false, -1},
        {"huge", {0xFF, 0xFF, 0xFF, 0x7F}, 1, false, -1},
        {"negative", {0, 0, 0, 0x80}, 1, false, -1},
        {"truncated count", {1, 0}, 1, false, -1},
    };
    for (const Case& c : cases) {
        MemoryStream stream(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        // After a refusal the count must be -1, which is also what it starts with here.
        int32_t count = -1;
        EXPECT_EQ(stream.ReadArrayLength(count, c.elementBytes), c.ok) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
}

TEST(Stream, ShortTypedReadsReturnTheSmallerCount) {
    const uint8_t bytes[] = {1, 2, 3};
    MemoryStream stream(bytes, sizeof bytes);
    int32_t value = 77;
    // Three of the four bytes needed are there: the call reports 3 and leaves the value alone, yet
    // uses the bytes up, so the next read finds none and returns 0.
    EXPECT_EQ(stream.ReadInt32(value), 3);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(stream.ReadInt32(value), 0);
}

TEST(Stream, PrintfCutsLongTextAt4095Bytes) {
    MemoryStream stream(0, 1024);
    const std::string longText(5000, 'x');
    // The result is the number of bytes written after the cut, not the 5000 that the full text
    // would need, and the position moves by the same amount.
    EXPECT_EQ(stream.Printf("%s", longText.c_str()), 4095);
    EXPECT_EQ(stream.Tell(), 4095);
}

TEST(Stream, ByteOrderHooksAreReadyBeforeInstall) {
    // The hooks must work without any set-up call. On a little-endian machine the conversion to
    // big-endian swaps the bytes and the one to little-endian changes nothing, which is what these
    // values expect.
    const ByteOrderHooks& hooks = GetByteOrderHooks();
    EXPECT_EQ(hooks.toBE32(0x01020304u), 0x04030201u);
    EXPECT_EQ(hooks.toLE32(0x01020304u), 0x01020304u);
    InstallByteOrderHooks();
    // Asks for the hooks again, so that the check covers the ones in force after the installation.
    EXPECT_EQ(GetByteOrderHooks().toBE16(0x0102), 0x0201);
    EXPECT_EQ(GetByteOrderHooks().toBE64(0x0102030405060708ull), 0x0807060504030201ull);
}

}  // namespace stream_test
}  // namespace zavra
