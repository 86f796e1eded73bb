#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace xvg {
class Stream;
}

namespace xvg::swf {

// One tag of a SWF file: its record header, and in subclasses the fields
// its body holds. Tags of codes the reader does not model carry only their
// header.
class Tag {
public:
    virtual ~Tag() = default;

    // Reads the body through its window; 0 when the body was parsed.
    virtual int Parse(Stream* body);

    // Position just past the body (a Tell value), without 32-bit overflow.
    int64_t End() const { return static_cast<int64_t>(offset) + length; }

    uint16_t code = 0;
    uint32_t length = 0;
    // Position of the first byte of the body (a Tell value).
    int32_t offset = 0;
};

// A tag and the window over its body. The window reads from the stream the
// tag came from, stands where Parse left it, and must be destroyed before
// that stream.
struct TagAndBody {
    std::unique_ptr<Tag> tag;
    std::unique_ptr<Stream> body;
};

// Sprites inside sprites deeper than this keep their header fields but not
// their nested tags, so that a crafted file cannot exhaust the stack.
constexpr int32_t kMaxSpriteNesting = 32;

// Reads one record header from `stream`, creates the tag object its code
// calls for and lets it parse its body. `nesting` counts the sprites around
// the tag.
TagAndBody ReadTag(Stream* stream, int32_t nesting = 0);

// Bulk bytes of a tag's body, read from the window's current position:
// `count` bytes, or with a count of 0 those from position `from` to the
// tag's end (none when `from` lies past it). Bytes the window cannot
// deliver are left out, so the result may be shorter than asked.
std::vector<uint8_t> ReadTagBytes(const Tag& tag, Stream& window, int64_t from, int64_t count = 0);

}  // namespace xvg::swf
