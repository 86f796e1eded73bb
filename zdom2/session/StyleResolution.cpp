/*
 * Resolves a styled object's properties in two passes: a base pass over the sheet and the
 * declarations that do not select by id, then an id pass that writes over its result. Both passes
 * turn declarations into candidates and let one sort-and-scan routine pick a winner per property.
 * The session entry points look for a cached base pass; on a miss CalculateStyleBlock computes and
 * stores it. A cached block never includes the id pass, so objects that differ only by id share
 * one entry.
 */
#include "zdom2/session/StyleResolution.h"

#include "zdom2/defaults/DefaultStyleSheet.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/IArrayToken.h"
#include "zdom2/types/IStyleBlock.h"
#include "zdom2/types/IStyleDeclaration.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace zdom2 {

namespace {

// Copies one property from a declaration's block when the block sets it;
// true when it did.
using TakeProperty = bool (*)(const IStyleBlock&, CalculatedStyleBlock&);

// Both accessors are template arguments, so each property gets its own plain function and all of
// them fit one table, whatever the value's type.
template <auto Read, auto Write>
bool Take(const IStyleBlock& block, CalculatedStyleBlock& out)
{
    const auto maybe = (block.*Read)();
    // A property counts as unset when the getter gives nothing or gives a Maybe without a value.
    // Either way out stays untouched, which leaves the property open for a weaker candidate.
    if (!maybe || !maybe->IsJust())
        return false;
    (out.*Write)(maybe->FromJust());
    return true;
}

// The 21 properties in the order of the style block.
constexpr std::array<TakeProperty, 21> kProperties = {
    &Take<&IStyleBlock::GetAlphaMaybe, &CalculatedStyleBlock::SetAlpha>,
    &Take<&IStyleBlock::GetAttachPaddingMaybe, &CalculatedStyleBlock::SetAttachPadding>,
    &Take<&IStyleBlock::GetBackgroundAlphaMaybe, &CalculatedStyleBlock::SetBackgroundAlpha>,
    &Take<&IStyleBlock::GetBackgroundColorMaybe, &CalculatedStyleBlock::SetBackgroundColor>,
    &Take<&IStyleBlock::GetBackgroundPaddingMaybe, &CalculatedStyleBlock::SetBackgroundPadding>,
    &Take<&IStyleBlock::GetBorderAlphaMaybe, &CalculatedStyleBlock::SetBorderAlpha>,
    &Take<&IStyleBlock::GetBorderColorMaybe, &CalculatedStyleBlock::SetBorderColor>,
    &Take<&IStyleBlock::GetBorderThicknessMaybe, &CalculatedStyleBlock::SetBorderThickness>,
    &Take<&IStyleBlock::GetColorMaybe, &CalculatedStyleBlock::SetColor>,
    &Take<&IStyleBlock::GetDeprecatedBackgroundPaddingHorizontalMaybe,
          &CalculatedStyleBlock::SetDeprecatedBackgroundPaddingHorizontal>,
    &Take<&IStyleBlock::GetDeprecatedBackgroundPaddingVerticalMaybe,
          &CalculatedStyleBlock::SetDeprecatedBackgroundPaddingVertical>,
    &Take<&IStyleBlock::GetDisplayBackgroundMaybe, &CalculatedStyleBlock::SetDisplayBackground>,
    &Take<&IStyleBlock::GetFillTypeMaybe, &CalculatedStyleBlock::SetFillType>,
    &Take<&IStyleBlock::GetFontClassMaybe, &CalculatedStyleBlock::SetFontClass>,
    &Take<&IStyleBlock::GetGradEndAlphaMaybe, &CalculatedStyleBlock::SetGradEndAlpha>,
    &Take<&IStyleBlock::GetGradEndColorMaybe, &CalculatedStyleBlock::SetGradEndColor>,
    &Take<&IStyleBlock::GetGradStartAlphaMaybe, &CalculatedStyleBlock::SetGradStartAlpha>,
    &Take<&IStyleBlock::GetGradStartColorMaybe, &CalculatedStyleBlock::SetGradStartColor>,
    &Take<&IStyleBlock::GetPaddingMaybe, &CalculatedStyleBlock::SetPadding>,
    &Take<&IStyleBlock::GetRadiusMaybe, &CalculatedStyleBlock::SetRadius>,
    &Take<&IStyleBlock::GetThicknessMaybe, &CalculatedStyleBlock::SetThickness>,
};

// Each property takes the value of the last candidate, after a stable sort
// by ascending specificity, whose block sets it.
void ApplyCandidates(std::vector<StyleCandidate> candidates, CalculatedStyleBlock& block)
{
    // Stability decides ties: specificities 16 (a), 1 (b), 16 (c) sort to b, a, c, so c, added
    // last, is the first one read by the backward scan.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const StyleCandidate& a, const StyleCandidate& b) { return a.specificity < b.specificity; });
    // Kept apart from the block, because in an id pass the block already holds base values and
    // cannot show what this call has set.
    std::array<bool, kProperties.size()> taken{};
    size_t left = taken.size();
    // Strongest first: the first block that sets a property wins and weaker ones are not asked for
    // it again. The scan ends early once all properties are taken.
    for (auto it = candidates.rbegin(); it != candidates.rend() && left > 0; ++it) {
        const shared_ptr<IStyleBlock> styleBlock = it->declaration->GetStyleBlock();
        for (size_t p = 0; p < kProperties.size(); ++p) {
            if (!taken[p] && kProperties[p](*styleBlock, block)) {
                taken[p] = true;
                --left;
            }
        }
    }
}

// Appends matches in list order behind whatever candidates already holds, so the order of calls
// settles ties between lists.
void AddMatching(const StyleDeclarationList& declarations, const std::string& element,
                 const std::set<std::string>& classes, std::vector<StyleCandidate>& candidates)
{
    for (const shared_ptr<IStyleDeclaration>& declaration : declarations) {
        const SimpleSelector selector = declaration->GetStyleSelector();
        if (selector.MatchesElement(element, classes))
            candidates.push_back({selector.GetSpecificity(), declaration});
    }
}

void BasePass(const StyleDeclarationList& sheet, const StyleDeclarationList& otherDeclarations,
              const std::string& element, const std::set<std::string>& classes, CalculatedStyleBlock& block)
{
    std::vector<StyleCandidate> candidates;
    // The sheet must go in first: a sheet rule and a document rule that both have specificity 16
    // then resolve to the document's.
    AddMatching(sheet, element, classes, candidates);
    AddMatching(otherDeclarations, element, classes, candidates);
    ApplyCandidates(std::move(candidates), block);
}

// Overwrites just the properties the id's declarations set; the others keep their base value. An
// id with no declarations leaves the block as it is.
void IdPass(const IdStyleDeclarations& idDeclarations, const std::string& id, CalculatedStyleBlock& block)
{
    const auto found = idDeclarations.find(id);
    if (found == idDeclarations.end() || found->second.empty())
        return;
    // Passed by value, so the sort works on a copy and the session's list keeps its document
    // order.
    ApplyCandidates(found->second, block);
}

// Writes length, colon, text: "a" then "bc" gives "1:a2:bc", while "ab" then "c" gives "2:ab1:c",
// though the joined letters are equal.
void AppendKeyPart(std::string& key, const std::string& part)
{
    // A 64-bit size has at most 20 digits, so the conversion always fits. to_chars writes no
    // terminator, hence the explicit end pointer below.
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, part.size());
    key.append(digits, written.ptr);
    key += ':';
    key += part;
}

} // namespace

// The set supplies the classes sorted and without duplicates. CachedBasePass builds the same key
// from a vector, so a change of format here must be made there too.
std::string StyleCacheKey(const std::string& element, const std::set<std::string>& classes)
{
    std::string key;
    AppendKeyPart(key, element);
    for (const std::string& c : classes)
        AppendKeyPart(key, c);
    return key;
}

shared_ptr<CalculatedStyleBlock> CalculateStyleBlock(StyleBlockCache* cache, const StyleDeclarationList& sheet,
                                                     const IdStyleDeclarations& idDeclarations,
                                                     const StyleDeclarationList& otherDeclarations,
                                                     const std::string& element,
                                                     const std::set<std::string>& classes, const std::string& id)
{
    // Properties that no declaration sets keep the defaults of a new block.
    CalculatedStyleBlock block;
    if (cache == nullptr) {
        BasePass(sheet, otherDeclarations, element, classes, block);
    } else {
        const std::string key = StyleCacheKey(element, classes);
        const auto found = cache->find(key);
        if (found != cache->end()) {
            block = found->second;
        } else {
            BasePass(sheet, otherDeclarations, element, classes, block);
            // Stored before the id pass runs, so the entry stays valid for any id. If the base
            // pass throws, nothing is stored.
            cache->emplace(key, block);
        }
    }
    IdPass(idDeclarations, id, block);
    return zdom2::make_shared<CalculatedStyleBlock>(block);
}

shared_ptr<CalculatedStyleBlock> ResolveStyle(SessionImpl& session, const std::string& element,
                                              const std::set<std::string>& classes, const std::string& id)
{
    StyleBlockCache* cache = session.GetStyleBlockCache();
    const StyleDeclarationList& sheet = GetDefaultStyleSheet();
    const IdStyleDeclarations& idDeclarations = session.GetIdStyleDeclarations();
    const StyleDeclarationList& otherDeclarations = session.GetOtherStyleDeclarations();
    return CalculateStyleBlock(cache, sheet, idDeclarations, otherDeclarations, element, classes, id);
}

namespace {

// The session's base pass for the element and the set of the classes, found
// by its key (StyleCacheKey: the classes in order, each once) written into
// storage kept from call to call; null when the cache is bypassed or holds
// no entry for the key yet.
const CalculatedStyleBlock* CachedBasePass(StyleBlockCache* cache, const std::string& element,
                                           const std::vector<std::string>& classes)
{
    if (cache == nullptr)
        return nullptr;
    // clear() keeps the capacity, so repeated lookups on a thread seldom allocate.
    static thread_local std::string key;
    key.clear();
    AppendKeyPart(key, element);
    if (classes.size() == 1) {
        AppendKeyPart(key, classes.front());
    } else if (classes.size() > 1) {
        static thread_local std::vector<const std::string*> sorted;
        sorted.clear();
        for (const std::string& c : classes)
            sorted.push_back(&c);
        // Compares the strings, not the addresses, to match the order of the std::set behind
        // StyleCacheKey.
        std::sort(sorted.begin(), sorted.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        const std::string* last = nullptr;
        for (const std::string* c : sorted) {
            // Equal names are neighbours after the sort: "b", "a", "b" adds "a" and "b" once each.
            if (last == nullptr || *last != *c)
                AppendKeyPart(key, *c);
            last = c;
        }
    }
    const auto found = cache->find(key);
    // Points into the cache itself, so callers copy the block before laying an id pass over it.
    return found == cache->end() ? nullptr : &found->second;
}

} // namespace

shared_ptr<CalculatedStyleBlock> ResolveStyle(SessionImpl& session, const std::string& element,
                                              const std::vector<std::string>& classes, const std::string& id)
{
    StyleBlockCache* cache = session.GetStyleBlockCache();
    const StyleDeclarationList& sheet = GetDefaultStyleSheet();
    const IdStyleDeclarations& idDeclarations = session.GetIdStyleDeclarations();
    const StyleDeclarationList& otherDeclarations = session.GetOtherStyleDeclarations();
    const CalculatedStyleBlock* base = CachedBasePass(cache, element, classes);
    if (base == nullptr) {
        // Also reached with a null cache. CalculateStyleBlock then does its own lookup and, given
        // a cache, stores the result for the next call.
        const std::set<std::string> set(classes.begin(), classes.end());
        return CalculateStyleBlock(cache, sheet, idDeclarations, otherDeclarations, element, set, id);
    }
    CalculatedStyleBlock block = *base;
    IdPass(idDeclarations, id, block);
    return zdom2::make_shared<CalculatedStyleBlock>(std::move(block));
}

CalculatedStyleBlock ResolvedStyle(SessionImpl& session, const std::string& element,
                                   const std::vector<std::string>& classes, const std::string& id)
{
    const CalculatedStyleBlock* base = CachedBasePass(session.GetStyleBlockCache(), element, classes);
    if (base == nullptr) {
        // The first of its element and class set (or a cache bypassed):
        // worked out, and stored, as ResolveStyle does.
        return *ResolveStyle(session, element, classes, id);
    }
    CalculatedStyleBlock block = *base;
    IdPass(session.GetIdStyleDeclarations(), id, block);
    return block;
}

shared_ptr<CalculatedStyleBlock> ResolveStyle(SessionImpl& session, const std::string& element,
                                              const IArrayToken& classes, const std::string& id)
{
    std::vector<std::string> tokens;
    const uint64_t size = classes.Size();
    tokens.reserve(size);
    for (uint64_t i = 0; i < size; ++i)
        tokens.push_back(classes.Get(i));
    // A vector argument selects the vector overload, which handles order and duplicates.
    return ResolveStyle(session, element, tokens, id);
}

std::set<std::string> StyleClassSet(const IArrayToken& tokens)
{
    std::set<std::string> classes;
    const uint64_t size = tokens.Size();
    for (uint64_t i = 0; i < size; ++i)
        classes.insert(tokens.Get(i));
    return classes;
}

} // namespace zdom2
