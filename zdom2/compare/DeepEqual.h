#pragma once

// Deep equality of document values: one free function per document type,
// all named DeepEqual, each taking two operands of the same type and
// answering whether they hold the same content. Operands are read only
// through their interfaces, so a live object of a session and an immutable
// data value (from the XML reader or a default factory) compare alike, and
// neither operand is changed.
//
// Called by the XML writer to leave out values equal to their defaults, and
// by tests. The per-type members (records, sum types, canvas-object kinds,
// containers, enumerations) are generated from the schema into
// zdom2/compare/DeepEqualTypes.h, which this header includes; the rules they
// share are here and in DeepEqual.cpp:
// - everything is exact: doubles by IEEE equality (NaN equals nothing, not
//   even itself; +0.0 equals -0.0), strings by bytes;
// - colours compare red, green and blue; alpha is not compared;
// - enumeration values of typed fields compare by code, so two texts the
//   enumeration does not know (both code 0) are equal; generic enumeration
//   values compare by name and text;
// - records and kinds compare their extension fields first (the set as a
//   whole, presence included), then their typed fields in ascending byte
//   order of the field names; fields a value only reads from its defaults
//   (phantom fields) are not compared;
// - every comparison stops at the first difference.
//
// On the thread that uses the document model (its reference counts are not
// atomic). Nothing is kept between calls. A sum-type dispatcher whose two
// operands report the same tag outside its sum throws std::runtime_error
// "Invalid <Tag enumeration>" ("Invalid ZObjectTag"); a getter's exception
// passes through unchanged.

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "text/Text.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFields.h"
#include "zdom2/runtime/XType.h"
#include "zdom2/types/SimpleSelector.h"

#include <glm/vec2.hpp>

#include <string>

namespace zdom2 {

bool DeepEqual(const bool& a, const bool& b);
bool DeepEqual(const int& a, const int& b);
bool DeepEqual(const double& a, const double& b);
// Object ids, style-class tokens and strings alike: length, then bytes.
bool DeepEqual(const std::string& a, const std::string& b);
// A string literal would otherwise convert to bool.
bool DeepEqual(const char* a, const char* b) = delete;
// Red, green and blue; alpha is not compared.
bool DeepEqual(const zavra::Color& a, const zavra::Color& b);
// A point of the model: x, then y.
bool DeepEqual(const glm::dvec2& a, const glm::dvec2& b);
bool DeepEqual(const zavra::Rectangle& a, const zavra::Rectangle& b);
bool DeepEqual(const zavra::Transform2D& a, const zavra::Transform2D& b);
// Width and paragraphs (characters, styles, alignment, indent, list type).
bool DeepEqual(const zavra::Text& a, const zavra::Text& b);
// Kind, then id, element and class, each absent on both sides or present on
// both with the same bytes.
bool DeepEqual(const SimpleSelector& a, const SimpleSelector& b);

// Two generic values: the same tag, then by the tag's rule (records and
// constructors by name and fields, arrays element by element, maybes by
// presence and element, leaves by value as above).
bool DeepEqual(const XType& a, const XType& b);

// Two extension-field sets, either of which may be null (a null set equals
// an empty one): the same number of names, and every field of a present in
// b with an equal generic value. The order the fields were added in plays
// no part.
bool DeepEqual(const shared_ptr<const XFields>& a, const shared_ptr<const XFields>& b);

} // namespace zdom2

#include "zdom2/compare/DeepEqualRules.h"
#include "zdom2/compare/DeepEqualTypes.h"
