#pragma once

// The default data of the style types: the style block in which no
// property has a value, the filler of its phantom-default properties, the
// style declaration made of a block and a selector, and the generic value of
// a selector. The XML reader, the built-in style sheet and the copies with
// new ids start their style values here.
//
// Every call builds new field sets and values; nothing is cached. The
// objects carry the no-op change hook, so changes made through them notify
// nobody. Plain functions with no state: any thread may call them for
// values it owns. They fail only by exhausting memory (std::bad_alloc).

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/SimpleSelector.h"
#include "zdom2/types/StyleBlockData.h"
#include "zdom2/types/StyleDeclarationData.h"

#include <set>
#include <string>

namespace zdom2 {

// A "styleBlock" record whose eighteen properties are present and hold
// Nothing, and whose three phantom-default properties hold Nothing among
// its phantom fields.
shared_ptr<StyleBlockData> CreateDefaultStyleBlockData();

// Stores a new Nothing under each phantom-default property of the style
// block ("attachPadding", "deprecatedBackgroundPaddingHorizontal",
// "deprecatedBackgroundPaddingVertical") that present does not name,
// replacing what phantom held under that name.
void AddMissingStyleBlockFields(shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present);

// A "styleDeclaration" record over the block's own generic value (shared:
// later changes through block show in the declaration) and a copy of the
// selector. Throws std::invalid_argument for a null block.
shared_ptr<StyleDeclarationData> CreateStyleDeclarationData(const shared_ptr<StyleBlockData>& block,
                                                            const SimpleSelector& selector);

// A new generic selector value holding a copy of selector.
shared_ptr<XTypeData> MakeXSimpleSelectorData(const SimpleSelector& selector);

} // namespace zdom2
