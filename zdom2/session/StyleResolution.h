#pragma once

// The style cascade: the resolved style (CalculatedStyleBlock) of one styled
// object from the built-in default style sheet and the document's style
// declarations, by the object's element name, class set and id.
//
// A base pass takes, for each of the 21 properties, the value of the
// matching declaration of highest selector specificity (all elements 0,
// element 1, class 16, element with class 17), the later one winning among
// equals and the document's declarations counting as later than the
// sheet's; its result depends on the element name and class set only, so
// the session caches it per session time. An id pass then lays the
// declarations of the object's id selector over it (uncached).
//
// The styled objects' GetCalculatedStyle (background, logo, overview, every
// canvas object) call ResolveStyle with their session. Frame thread only;
// the caches belong to the session. Fails by the declarations' readers'
// exceptions and "Invalid Selector type" for a selector kind outside 0-4.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/CalculatedStyleBlock.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zdom2 {

class IArrayToken;
class IStyleDeclaration;
class SessionImpl;

// Base-pass results by element name and class set (see StyleCacheKey).
using StyleBlockCache = std::unordered_map<std::string, CalculatedStyleBlock>;

// A declaration with the specificity of its selector.
struct StyleCandidate {
    int specificity;
    shared_ptr<IStyleDeclaration> declaration;
};

// The document's id-selector declarations by id, in document order.
using IdStyleDeclarations = std::map<std::string, std::vector<StyleCandidate>>;
// Style declarations in order: the default sheet, or the document's
// declarations that do not select by id.
using StyleDeclarationList = std::vector<shared_ptr<IStyleDeclaration>>;

// The cache key of an element name and a class set. Each part is written
// with its length in front, so no two (element, classes) pairs share a key
// whatever characters the names hold.
std::string StyleCacheKey(const std::string& element, const std::set<std::string>& classes);

// A new block for the object: the base pass (from the cache when one is
// given and holds the key, else computed and stored there), then the id
// pass. A null cache bypasses caching.
shared_ptr<CalculatedStyleBlock> CalculateStyleBlock(StyleBlockCache* cache, const StyleDeclarationList& sheet,
                                                     const IdStyleDeclarations& idDeclarations,
                                                     const StyleDeclarationList& otherDeclarations,
                                                     const std::string& element,
                                                     const std::set<std::string>& classes, const std::string& id);

// A styled object's resolved style: the session's caches and declaration
// lists (as they stand now, whatever the object's time) with the default
// style sheet.
shared_ptr<CalculatedStyleBlock> ResolveStyle(SessionImpl& session, const std::string& element,
                                              const std::set<std::string>& classes, const std::string& id);

// The same block as ResolveStyle over the set of the classes (duplicates
// collapse); the set is built only when the session has no base-pass
// result for the classes yet (the classes are looked up by their key
// alone).
shared_ptr<CalculatedStyleBlock> ResolveStyle(SessionImpl& session, const std::string& element,
                                              const std::vector<std::string>& classes, const std::string& id);

// The block ResolveStyle gives as a plain value rather than a new shared
// block: once the session holds the base pass of the element and class set,
// a copy of it with the id pass laid over, and nothing allocated.
CalculatedStyleBlock ResolvedStyle(SessionImpl& session, const std::string& element,
                                   const std::vector<std::string>& classes, const std::string& id);

// The same over the tokens of a styleClasses array: the classes are read
// first (all of them), then the session's declarations.
shared_ptr<CalculatedStyleBlock> ResolveStyle(SessionImpl& session, const std::string& element,
                                              const IArrayToken& classes, const std::string& id);

// The tokens of a styleClasses array as a class set (duplicates collapse).
std::set<std::string> StyleClassSet(const IArrayToken& tokens);

} // namespace zdom2
