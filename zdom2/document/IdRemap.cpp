/*
 * Translates plain ids and id selectors by one lookup each, never chained: with a->b and b->c, a
 * becomes b.
 */
#include "zdom2/document/IdRemap.h"

#include <stdexcept>

namespace zdom2 {

std::string RemapId(const IdRemapMap* map, std::string id)
{
    if (map == nullptr)
        return id;
    const auto found = map->find(id);
    if (found == map->end())
        throw std::runtime_error("Invalid ID found: " + id);
    return found->second;
}

SimpleSelector RemapSelectorIds(const IdRemapMap* map, const SimpleSelector& selector)
{
    // Element and class selectors pass unchanged even if their text equals a mapped id.
    if (map == nullptr || selector.GetType() != SimpleSelector::ID)
        return selector;
    // An absent id gets no exemption; its fallback must be a key too.
    const std::string id = selector.GetId().value_or("");
    const auto found = map->find(id);
    if (found == map->end())
        throw std::runtime_error("Invalid ID found in selector: " + selector.ToString());
    return SimpleSelector::CreateIdSelector(found->second);
}

} // namespace zdom2
