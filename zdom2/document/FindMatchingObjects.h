#pragma once

// Which styled elements of a live document one style selector reaches: the
// background, the logo when there is one, the overview and every canvas
// object of a kind the schema names, matched by their element name, their
// style classes and (canvas objects) their id; the background, logo and
// overview have the empty id. Part of the model's interface; nothing in the
// viewer calls it.
//
// Frame thread only; it only reads. Exceptions of the live accessors
// propagate.

#include "zdom2/types/SimpleSelector.h"

#include <string>
#include <vector>

namespace zdom2 {

class Zavra;

// The zdomIds (in decimal) of the matching live objects, in the order
// background, logo, overview, then the canvas objects in array order. A
// canvas object of a kind the schema lacks is never an element.
std::vector<std::string> FindMatchingObjects(Zavra& root, const SimpleSelector& selector);

} // namespace zdom2
