#pragma once

// The default style sheet: the built-in bottom layer of every style
// resolution, thirteen declarations (a simple selector and a style block
// each) that hold whatever the document says. The background ("background"),
// the logo ("logo"), the overview ("overview") and every canvas object (its
// kind name, with its style classes) hand this list to the cascade first,
// then the document's own declarations.
//
// GetDefaultStyleSheet builds the one process-wide list on its first call
// and returns the same list from then on; it is never changed afterwards.
// Used from the one thread that uses the document model; nothing is locked,
// and the counts of the rules are plain integers. A build that fails
// (std::bad_alloc) leaves the sheet as it was, so the next call builds it
// again from the start and never repeats a rule.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/IStyleDeclaration.h"

#include <vector>

namespace zdom2 {

using StyleRules = std::vector<shared_ptr<IStyleDeclaration>>;

struct DefaultStyleSheet {
    bool built = false;   // set once every rule is in
    StyleRules rules;     // one reference to each declaration
};

// The rules of the process-wide sheet, built on the first call.
const StyleRules& GetDefaultStyleSheet();

// Builds sheet's rules unless its flag is set, and returns them. The rules
// are made apart and take the place of whatever sheet held, all at once.
const StyleRules& BuildDefaultStyleSheet(DefaultStyleSheet& sheet);

} // namespace zdom2
