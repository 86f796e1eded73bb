#pragma once

// The attributes an element states under a few names, found in one walk of
// its attributes rather than a search from the first attribute per name.

#include <tinyxml2.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace zdom2 {

// texts[i] is what element.Attribute(names[i]) gives: the text of the first
// attribute of that name, or null. The names are distinct.
template <size_t N>
std::array<const char*, N> AttributesNamed(const tinyxml2::XMLElement& element,
                                           const std::array<std::string_view, N>& names)
{
    std::array<const char*, N> texts{};
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
        const std::string_view attribute = a->Name();
        for (size_t i = 0; i < N; ++i) {
            if (texts[i] == nullptr && attribute == names[i]) {
                texts[i] = a->Value();
                break;
            }
        }
    }
    return texts;
}

} // namespace zdom2
