/*
 * Reads a colour transform record: two flags and a shared bit width, then the terms the flags
 * announce.
 */
#include "swf/reader/CXFORM.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

CXFORM ReadCXFORM(Stream& stream, bool withAlpha) {
    CXFORM transform;
    transform.withAlpha = withAlpha;
    stream.Align();
    transform.hasAddTerms = stream.ReadUB(1) != 0;
    transform.hasMultTerms = stream.ReadUB(1) != 0;
    const int32_t bits = static_cast<int32_t>(stream.ReadUB(4));
    const int terms = withAlpha ? 4 : 3;
    // The multiply terms come first in the data although their flag comes second, so these two
    // blocks must keep their order.
    if (transform.hasMultTerms)
        for (int i = 0; i < terms; ++i) transform.multTerms[i] = static_cast<int16_t>(stream.ReadSB(bits));
    if (transform.hasAddTerms)
        for (int i = 0; i < terms; ++i) transform.addTerms[i] = static_cast<int16_t>(stream.ReadSB(bits));
    return transform;
}

}  // namespace xvg::swf
