#include "swf/reader/DEFINESPRITE.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

int DEFINESPRITE::Parse(Stream* body) {
    spriteId = body->ReadUI16();
    frameCount = body->ReadUI16();
    tagsOffset = body->Tell();
    if (nesting_ >= kMaxSpriteNesting) return 0;
    // Every nested header takes at least two bytes and a window that runs
    // dry reads as END, so the loop ends with the sprite's bytes.
    while (body->Tell() < End()) {
        TagAndBody nested = ReadTag(body, nesting_ + 1);
        const uint16_t nestedCode = nested.tag->code;
        Skip(*body, nested.tag->End() - body->Tell());
        tags.push_back(std::move(nested.tag));
        nested.body.reset();
        if (nestedCode == 0 || body->IsExhausted()) break;
    }
    return 0;
}

}  // namespace xvg::swf
