/*
 * Turns selector text into a SimpleSelector, picking the factory by a leading '#', then by the
 * first dot.
 */
#include "zdom2/types/TypeReader.h"

#include <stdexcept>

namespace zdom2 {

SimpleSelector TypeReader::ReadSimpleSelector(const std::string& text)
{
    // Tested before the dot search, so "#a.b" is the id "a.b".
    if (!text.empty() && text[0] == '#') {
        if (text.size() == 1)
            throw std::runtime_error("TypeReader::ReadSimpleSelector: parse error: empty id");
        return SimpleSelector::CreateIdSelector(text.substr(1));
    }
    const size_t dot = text.find('.');
    if (dot == std::string::npos) {
        if (text.empty() || text == "*")
            return SimpleSelector::CreateAllElementsSelector();
        return SimpleSelector::CreateElementSelector(text);
    }
    const std::string prefix = text.substr(0, dot);
    // Later dots stay in the class: "x.a.b" gives element "x", class "a.b".
    const std::string rest = text.substr(dot + 1);
    if (prefix.empty() || prefix == "*")
        return SimpleSelector::CreateClassSelector(rest);
    return SimpleSelector::CreateElementClassSelector(prefix, rest);
}

} // namespace zdom2
