/*
 * Turns typed values, strings and formatted text into byte transfers through the Read and Write of
 * the concrete stream. Numbers pass through ReadValue or WriteValue, which convert the byte order
 * with one hook table shared by all streams. Strings and arrays start with a 32-bit little-endian
 * length that is checked against the bytes left before it is used for reading. Most methods return
 * the byte count of the underlying transfer, so callers detect a short read by comparing it with
 * the expected width.
 */
#include "foundation/Stream.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace zavra {

namespace {

// Every conversion is its own inverse, so "to" and "from" share one hook.
template <typename T>
T Identity(T value) {
    return value;
}

uint16_t Swap16(uint16_t value) { return __builtin_bswap16(value); }
uint32_t Swap32(uint32_t value) { return __builtin_bswap32(value); }
uint64_t Swap64(uint64_t value) { return __builtin_bswap64(value); }

ByteOrderHooks HostHooks() {
    // The first three hooks serve little-endian data and the last three big-endian data. On a
    // little-endian host only the latter swap, so 0x01020304 written as big-endian goes out as the
    // bytes 01 02 03 04.
    if constexpr (std::endian::native == std::endian::little) {
        return {&Identity<uint16_t>, &Identity<uint32_t>, &Identity<uint64_t>, &Swap16, &Swap32, &Swap64};
    } else {
        return {&Swap16, &Swap32, &Swap64, &Identity<uint16_t>, &Identity<uint32_t>, &Identity<uint64_t>};
    }
}

ByteOrderHooks g_hooks = HostHooks();

enum class Order { Little, Big };

// Overloaded on the carrier's width, so the templates below pick the right hook from the type U
// alone.
uint16_t Convert(uint16_t value, Order order) { return order == Order::Little ? g_hooks.toLE16(value) : g_hooks.toBE16(value); }
uint32_t Convert(uint32_t value, Order order) { return order == Order::Little ? g_hooks.toLE32(value) : g_hooks.toBE32(value); }
uint64_t Convert(uint64_t value, Order order) { return order == Order::Little ? g_hooks.toLE64(value) : g_hooks.toBE64(value); }

// Reads an unsigned value of its width in the given order; T and U have the
// same size (U is the unsigned carrier of the bit pattern).
template <typename U, typename T>
int32_t ReadValue(Stream& stream, T& value, Order order) {
    // Floats travel as the unsigned integer of the same size, so swapping works on their bits and
    // no numeric conversion takes place.
    static_assert(sizeof(U) == sizeof(T));
    U raw = 0;
    const int32_t count = stream.Read(&raw, sizeof raw);
    // After a short or failed read the caller's value keeps its old content, and the bytes already
    // taken are not put back.
    if (count == static_cast<int32_t>(sizeof raw)) {
        value = std::bit_cast<T>(Convert(raw, order));
    }
    return count;
}

template <typename U, typename T>
int32_t WriteValue(Stream& stream, T value, Order order) {
    static_assert(sizeof(U) == sizeof(T));
    // Converted into a local copy, because Write takes the bytes exactly as they lie in memory.
    const U raw = Convert(std::bit_cast<U>(value), order);
    return stream.Write(&raw, sizeof raw);
}

constexpr int kPrintfBufferSize = 4096;

}  // namespace

// Computes the same table as the initialiser of g_hooks, so calling it again changes nothing.
void InstallByteOrderHooks() { g_hooks = HostHooks(); }

const ByteOrderHooks& GetByteOrderHooks() { return g_hooks; }

int32_t Stream::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The argument list is consumed by this one call and cannot be formatted a second time without
    // a va_copy.
    const int32_t result = VPrintf(format, args);
    va_end(args);
    return result;
}

int32_t Stream::VPrintf(const char* format, va_list args) {
    char buffer[kPrintfBufferSize];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    // A formatting error writes nothing and reports 0 bytes.
    if (length < 0) {
        return 0;
    }
    // vsnprintf returns the length the full text would have, which can exceed the buffer: 5000
    // characters are cut to 4095, as the last byte holds the terminator. The terminator itself is
    // not written to the stream.
    const int32_t count = length < kPrintfBufferSize ? length : kPrintfBufferSize - 1;
    return Write(buffer, count);
}

// In this group the suffix names the byte order in the stream, not that of the host. Success is a
// return value equal to the width, such as 2 here.
int32_t Stream::ReadInt16LE(int16_t& v) { return ReadValue<uint16_t>(*this, v, Order::Little); }
int32_t Stream::ReadUInt16LE(uint16_t& v) { return ReadValue<uint16_t>(*this, v, Order::Little); }
int32_t Stream::ReadInt32LE(int32_t& v) { return ReadValue<uint32_t>(*this, v, Order::Little); }
int32_t Stream::ReadUInt32LE(uint32_t& v) { return ReadValue<uint32_t>(*this, v, Order::Little); }
int32_t Stream::ReadInt64LE(int64_t& v) { return ReadValue<uint64_t>(*this, v, Order::Little); }
int32_t Stream::ReadUInt64LE(uint64_t& v) { return ReadValue<uint64_t>(*this, v, Order::Little); }
int32_t Stream::ReadFloatLE(float& v) { return ReadValue<uint32_t>(*this, v, Order::Little); }
int32_t Stream::ReadDoubleLE(double& v) { return ReadValue<uint64_t>(*this, v, Order::Little); }
int32_t Stream::ReadInt16BE(int16_t& v) { return ReadValue<uint16_t>(*this, v, Order::Big); }
int32_t Stream::ReadUInt16BE(uint16_t& v) { return ReadValue<uint16_t>(*this, v, Order::Big); }
int32_t Stream::ReadInt32BE(int32_t& v) { return ReadValue<uint32_t>(*this, v, Order::Big); }
int32_t Stream::ReadUInt32BE(uint32_t& v) { return ReadValue<uint32_t>(*this, v, Order::Big); }
int32_t Stream::ReadInt64BE(int64_t& v) { return ReadValue<uint64_t>(*this, v, Order::Big); }
int32_t Stream::ReadUInt64BE(uint64_t& v) { return ReadValue<uint64_t>(*this, v, Order::Big); }
int32_t Stream::ReadFloatBE(float& v) { return ReadValue<uint32_t>(*this, v, Order::Big); }
int32_t Stream::ReadDoubleBE(double& v) { return ReadValue<uint64_t>(*this, v, Order::Big); }

// Single bytes have no byte order and bypass the hooks.
int32_t Stream::ReadInt8(int8_t& value) { return Read(&value, 1); }
int32_t Stream::ReadUInt8(uint8_t& value) { return Read(&value, 1); }

int32_t Stream::ReadBool(bool& value) {
    // Read through a byte, since a bool may hold only 0 or 1 while the stream can hold any value;
    // every nonzero byte becomes true.
    uint8_t byte = 0;
    const int32_t count = Read(&byte, 1);
    if (count == 1) {
        value = byte != 0;
    }
    return count;
}

// The methods without a suffix are little-endian. String and array lengths use them, so a change
// here would alter the stored format.
int32_t Stream::ReadInt32(int32_t& value) { return ReadInt32LE(value); }
int32_t Stream::ReadUInt32(uint32_t& value) { return ReadUInt32LE(value); }
int32_t Stream::ReadFloat(float& value) { return ReadFloatLE(value); }
int32_t Stream::ReadDouble(double& value) { return ReadDoubleLE(value); }

// Reads the length and then that many bytes, and returns the bytes consumed: "abc" gives 4 + 3 =
// 7. A refused length leaves value untouched but still returns the 4 bytes of the prefix, the same
// result as for an empty string.
int32_t Stream::ReadString(std::string& value) {
    int32_t length = 0;
    const int32_t count = ReadInt32(length);
    if (count < 4 || length < 0) {
        return count;
    }
    // A corrupt length must not turn into a giant allocation.
    if (length > Remaining()) {
        return count;
    }
    // The string gets its full size first, because Read fills its storage directly.
    value.assign(static_cast<size_t>(length), ' ');
    const int32_t read = length > 0 ? Read(value.data(), length) : 0;
    // A negative result from Read is not added, so the prefix still counts as consumed.
    return count + (read > 0 ? read : 0);
}

int32_t Stream::WriteInt16LE(int16_t v) { return WriteValue<uint16_t>(*this, v, Order::Little); }
int32_t Stream::WriteUInt16LE(uint16_t v) { return WriteValue<uint16_t>(*this, v, Order::Little); }
int32_t Stream::WriteInt32LE(int32_t v) { return WriteValue<uint32_t>(*this, v, Order::Little); }
int32_t Stream::WriteUInt32LE(uint32_t v) { return WriteValue<uint32_t>(*this, v, Order::Little); }
int32_t Stream::WriteInt64LE(int64_t v) { return WriteValue<uint64_t>(*this, v, Order::Little); }
int32_t Stream::WriteUInt64LE(uint64_t v) { return WriteValue<uint64_t>(*this, v, Order::Little); }
int32_t Stream::WriteFloatLE(float v) { return WriteValue<uint32_t>(*this, v, Order::Little); }
int32_t Stream::WriteDoubleLE(double v) { return WriteValue<uint64_t>(*this, v, Order::Little); }
int32_t Stream::WriteInt16BE(int16_t v) { return WriteValue<uint16_t>(*this, v, Order::Big); }
int32_t Stream::WriteUInt16BE(uint16_t v) { return WriteValue<uint16_t>(*this, v, Order::Big); }
int32_t Stream::WriteInt32BE(int32_t v) { return WriteValue<uint32_t>(*this, v, Order::Big); }
int32_t Stream::WriteUInt32BE(uint32_t v) { return WriteValue<uint32_t>(*this, v, Order::Big); }
int32_t Stream::WriteInt64BE(int64_t v) { return WriteValue<uint64_t>(*this, v, Order::Big); }
int32_t Stream::WriteUInt64BE(uint64_t v) { return WriteValue<uint64_t>(*this, v, Order::Big); }
int32_t Stream::WriteFloatBE(float v) { return WriteValue<uint32_t>(*this, v, Order::Big); }
int32_t Stream::WriteDoubleBE(double v) { return WriteValue<uint64_t>(*this, v, Order::Big); }

int32_t Stream::WriteInt8(int8_t value) { return Write(&value, 1); }
int32_t Stream::WriteUInt8(uint8_t value) { return Write(&value, 1); }

int32_t Stream::WriteBool(bool value) {
    // Stored as exactly 1 or 0, independent of how the compiler represents a bool.
    const uint8_t byte = value ? 1 : 0;
    return Write(&byte, 1);
}

int32_t Stream::WriteInt32(int32_t value) { return WriteInt32LE(value); }
int32_t Stream::WriteUInt32(uint32_t value) { return WriteUInt32LE(value); }
int32_t Stream::WriteFloat(float value) { return WriteFloatLE(value); }
int32_t Stream::WriteDouble(double value) { return WriteDoubleLE(value); }

// Writes the layout ReadString expects, without a terminator; null is written like an empty
// string, as a length of 0.
int32_t Stream::WriteString(const char* value) {
    const size_t length = value != nullptr ? std::strlen(value) : 0;
    // Refused before the first byte goes out, as the length must fit the signed 32-bit prefix.
    if (length > INT32_MAX) {
        return -1;
    }
    const int32_t count = WriteInt32(static_cast<int32_t>(length));
    // With an incomplete prefix the characters are held back, since a reader could not find their
    // start.
    if (count < 4 || length == 0) {
        return count;
    }
    const int32_t written = Write(value, static_cast<int32_t>(length));
    // A failure here is passed on as it is, though the prefix has already been written.
    return written < 0 ? written : count + written;
}

// Writes the bare characters with neither length nor terminator, so ReadString cannot read them
// back.
int32_t Stream::WriteText(const std::string& text) {
    if (text.size() > INT32_MAX) {
        return -1;
    }
    Write(text.data(), static_cast<int32_t>(text.size()));
    return static_cast<int32_t>(text.size());
}

int64_t Stream::Remaining() {
    const int64_t left = Size() - Tell();
    // A position past the end counts as nothing left, so callers need not handle a negative
    // number.
    return left > 0 ? left : 0;
}

bool Stream::ReadArrayLength(int32_t& count, int64_t minElementBytes) {
    int32_t value = 0;
    if (ReadInt32(value) != 4 || value < 0) {
        return false;
    }
    // Dividing avoids the overflow that count times size could cause. With 20 bytes left and 8 per
    // element at least, 20 / 8 = 2, so a count of 3 is refused. A minimum of 0 or less turns this
    // check off.
    if (minElementBytes > 0 && static_cast<int64_t>(value) > Remaining() / minElementBytes) {
        return false;
    }
    // Assigned only after all checks, so count keeps its old value when the result is false.
    count = value;
    return true;
}

}  // namespace zavra
