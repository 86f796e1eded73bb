#pragma once

#include "swf/reader/Tag.h"

#include <memory>
#include <vector>

namespace xvg::swf {

// DefineSprite (code 39): a character with a nested list of tags, read
// through the same factory as the file's own tags.
class DEFINESPRITE : public Tag {
public:
    explicit DEFINESPRITE(int32_t nesting = 0) : nesting_(nesting) {}

    int Parse(Stream* body) override;

    uint16_t spriteId = 0;
    uint16_t frameCount = 0;
    // Position of the first nested tag.
    int32_t tagsOffset = 0;
    // Nested tags in file order, the END tag included when one was met.
    std::vector<std::unique_ptr<Tag>> tags;

private:
    int32_t nesting_;
};

}  // namespace xvg::swf
