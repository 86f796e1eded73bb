#pragma once

// Readers of the document's textual value forms.

#include "zdom2/types/SimpleSelector.h"

#include <string>

namespace zdom2 {

class TypeReader {
public:
    // "*" or "" -> every element; "#id"; "element"; "*.class" or ".class";
    // "element.class" (split at the first '.'). Nothing is trimmed or
    // folded. Throws std::runtime_error for a lone "#".
    static SimpleSelector ReadSimpleSelector(const std::string& text);
};

} // namespace zdom2
