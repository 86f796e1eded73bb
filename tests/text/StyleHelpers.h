#pragma once

// Small character styles for the text tests: each sets one property.

#include "text/CharacterStyleContainer.h"

namespace zavra::text_test {

inline CharacterStyleContainer Sized(float size)
{
    CharacterStyleContainer s;
    s.size = size;
    s.has[kStyleSize] = true;
    return s;
}

inline CharacterStyleContainer Bold()
{
    CharacterStyleContainer s;
    s.weight = FontFaceId::Weight::Bold;
    s.has[kStyleWeight] = true;
    return s;
}

} // namespace zavra::text_test
