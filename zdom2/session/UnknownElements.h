#pragma once

// The record of which live objects hold content the schema does not define:
// an extension field whose name the object's type does not know, an
// enumeration text outside its enumeration (code 0), or a sum-type value of
// a kind the schema does not name. Such content is kept, not refused; the
// session notes the objects (by the decimal zdomId of their record
// timeline) after it builds its document and after every Update, and
// answers HasUnknownElements from it.
//
// CollectUnknownElements walks the live document from the root, depth
// first, through the fields whose values are records, sum-type values and
// arrays or optional values of them; the visit of each type is generated
// from the schema (zdom2/gen/unknown_walk.py). It only reads: no change is
// staged, the session time does not move, no zdomId is drawn. Frame thread
// only. An exception of a live accessor ends the walk and propagates; the
// set then holds what was found before it (it was emptied first).

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFields.h"

#include <set>
#include <string>

namespace zdom2 {

class Zavra;

using UnknownElementSet = std::set<std::string>;

// Empties set, then inserts the key of every object below root (root
// included) that holds unknown content.
void CollectUnknownElements(const shared_ptr<Zavra>& root, UnknownElementSet& set);

namespace UnknownElements {

// True when the present extension fields (phantom ones not counted) name a
// field outside known. A null field set names none.
bool HasUnknownFieldName(const shared_ptr<const XFields>& fields, const std::set<std::string>& known);

} // namespace UnknownElements

} // namespace zdom2
