#pragma once

// UTF-8 <-> UTF-32. Malformed UTF-8 decodes to U+FFFD; a sequence cut off at
// the end gives one U+FFFD and ends the text. Code points above U+10FFFF
// encode to nothing.

#include <string>

namespace zavra {

std::u32string Utf8ToUtf32(const std::string& utf8);
std::string Utf32ToUtf8(const std::u32string& utf32);

} // namespace zavra
