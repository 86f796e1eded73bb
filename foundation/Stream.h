#pragma once
// The binary stream abstraction: five primitives per kind of stream and, on
// top of them, typed reads and writes shared by all streams.
//
// The unsuffixed typed operations are the program's record encoding:
// little-endian, and a string is an int32 byte count followed by the bytes.
// Every typed operation returns the count its Read or Write returned, so a
// caller checks a read by comparing the result with the value's width.

#include <cstdarg>
#include <cstdint>
#include <string>

namespace zavra {

enum SeekOrigin : int32_t {
    kSeekSet = 0,
    kSeekCurrent = 1,
    kSeekEnd = 2,  // backwards from the end: target = size - offset
};

class Stream {
public:
    // Copies up to count bytes; returns how many.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Returns how many bytes were taken, or -1 when the stream refuses.
    virtual int32_t Write(const void* data, int32_t count) = 0;
    virtual int64_t Size() = 0;
    virtual int64_t Tell() = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t offset, int32_t origin) = 0;

    // printf rules; writes at most 4095 bytes of text, without a terminator.
    virtual int32_t Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual int32_t VPrintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    virtual int32_t ReadInt16LE(int16_t& value);
    virtual int32_t ReadUInt16LE(uint16_t& value);
    virtual int32_t ReadInt32LE(int32_t& value);
    virtual int32_t ReadUInt32LE(uint32_t& value);
    virtual int32_t ReadInt64LE(int64_t& value);
    virtual int32_t ReadUInt64LE(uint64_t& value);
    virtual int32_t ReadFloatLE(float& value);
    virtual int32_t ReadDoubleLE(double& value);
    virtual int32_t ReadInt16BE(int16_t& value);
    virtual int32_t ReadUInt16BE(uint16_t& value);
    virtual int32_t ReadInt32BE(int32_t& value);
    virtual int32_t ReadUInt32BE(uint32_t& value);
    virtual int32_t ReadInt64BE(int64_t& value);
    virtual int32_t ReadUInt64BE(uint64_t& value);
    virtual int32_t ReadFloatBE(float& value);
    virtual int32_t ReadDoubleBE(double& value);
    virtual int32_t ReadInt8(int8_t& value);
    virtual int32_t ReadUInt8(uint8_t& value);
    // Any non-zero byte reads as true.
    virtual int32_t ReadBool(bool& value);
    virtual int32_t ReadInt32(int32_t& value);
    virtual int32_t ReadUInt32(uint32_t& value);
    virtual int32_t ReadFloat(float& value);
    virtual int32_t ReadDouble(double& value);
    // An int32 length, then that many bytes. A negative length, or one larger
    // than the bytes left in the stream, leaves the string unchanged and
    // returns the 4 bytes of the length only.
    virtual int32_t ReadString(std::string& value);

    virtual int32_t WriteInt16LE(int16_t value);
    virtual int32_t WriteUInt16LE(uint16_t value);
    virtual int32_t WriteInt32LE(int32_t value);
    virtual int32_t WriteUInt32LE(uint32_t value);
    virtual int32_t WriteInt64LE(int64_t value);
    virtual int32_t WriteUInt64LE(uint64_t value);
    virtual int32_t WriteFloatLE(float value);
    virtual int32_t WriteDoubleLE(double value);
    virtual int32_t WriteInt16BE(int16_t value);
    virtual int32_t WriteUInt16BE(uint16_t value);
    virtual int32_t WriteInt32BE(int32_t value);
    virtual int32_t WriteUInt32BE(uint32_t value);
    virtual int32_t WriteInt64BE(int64_t value);
    virtual int32_t WriteUInt64BE(uint64_t value);
    virtual int32_t WriteFloatBE(float value);
    virtual int32_t WriteDoubleBE(double value);
    virtual int32_t WriteInt8(int8_t value);
    virtual int32_t WriteUInt8(uint8_t value);
    // 1 for true, 0 for false.
    virtual int32_t WriteBool(bool value);
    virtual int32_t WriteInt32(int32_t value);
    virtual int32_t WriteUInt32(uint32_t value);
    virtual int32_t WriteFloat(float value);
    virtual int32_t WriteDouble(double value);
    // The length as int32, then the bytes without the terminator. Null
    // writes as the empty string.
    virtual int32_t WriteString(const char* value);
    // The bytes only: no length, no terminator. Returns the string's length.
    virtual int32_t WriteText(const std::string& text);

    int64_t Rewind() { return Seek(0, kSeekSet); }

    // Bytes between the position and the end (0 when the position is past it).
    int64_t Remaining();
    // Reads an int32 element count of a serialised array whose elements take
    // at least minElementBytes each. False, without consuming anything beyond
    // the count, when the count is negative or more elements than the stream
    // can still hold are announced; readers check this before they allocate.
    bool ReadArrayLength(int32_t& count, int64_t minElementBytes);

protected:
    Stream() = default;
    Stream(const Stream&) = default;
    Stream& operator=(const Stream&) = default;
    ~Stream() = default;  // streams are owned by their concrete type
};

// The byte-order conversion hooks of the typed operations. They start out
// right for this host; Foundation::Init installs them again.
struct ByteOrderHooks {
    uint16_t (*toLE16)(uint16_t);
    uint32_t (*toLE32)(uint32_t);
    uint64_t (*toLE64)(uint64_t);
    uint16_t (*toBE16)(uint16_t);
    uint32_t (*toBE32)(uint32_t);
    uint64_t (*toBE64)(uint64_t);
};

void InstallByteOrderHooks();
const ByteOrderHooks& GetByteOrderHooks();

}  // namespace zavra
