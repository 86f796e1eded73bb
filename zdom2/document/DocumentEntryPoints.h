#pragma once

// The document model's front door. The viewer opens a document with
// LoadFromXml (the text of "zavra.xml" in, the typed root data out) and then
// builds its session over the root with CreateSession. SaveToXml writes a
// root back to that text; nothing in the viewer calls it.
//
// LoadFromXml reads through the XML reader and then checks what it read, so
// that a document the session could not open, or whose walk would break,
// is refused here with a clear message rather than failing later on the
// frame thread:
// - the object graph (CheckLoadedObjectGraph in ObjectGraph.h): child
//   lists that make an object contain itself, or nest more than 10,000
//   levels deep (repeated ids load; Validate still names them);
// - that every field of every part reads as a session over it reads it:
//   the mirror's walk over every getter, building nothing (only when the
//   text holds a generic record or constructor: the reader builds every
//   other part with every field its type has).
// Oddities the reader survives (invalid UTF-8, characters XML does not
// allow, content it passes over) are logged as warnings while it reads.
// One fault costs only the smallest part that holds it, with one warning
// (tag "zavra_log:zdom2") naming that part, its line, the field inside it
// and the fault, and the rest opens:
// - an item that the reader cannot read (a field of the wrong kind, a
//   number that is not finite, a kind of no sum) or that a getter refuses
//   is left out of its list: a canvas object, style declaration, path
//   step, path action, background layer, font class, font family or font
//   face; a step or child list that names an object left out names an
//   object that is not there;
// - outside those items, a field of the root or of a record under it (the
//   background, the overview and its smart structure, the logo, the
//   background sound, the template information, the document style) that
//   cannot be read takes its default, an element of an array there that
//   cannot be read is left out, and so are an element of no field, a
//   field's second value and an extension field the record refuses;
// - text among the elements of an array (or among extension fields) is
//   skipped.
// The document is refused only when nothing usable is left: a text that
// does not parse or has no root (or a root of another name), or child
// lists that loop.
//
// On the thread that owns the document model; nothing is kept between
// calls. LoadFromXml and SaveToXml report every standard exception as an
// Error and let none escape; CreateSession throws.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/session/ErrorCategory.h"
#include "zdom2/session/Session.h"
#include "zdom2/types/IZavra.h"

#include <functional>
#include <string>

namespace zdom2 {

// Code 0 with the root in document (the pointer's previous document is
// released), or code 2 ("Xml load error") with the text of the first fault:
// "XML parse error: <n>" (the parser's own name for it and its line are
// logged beside), the reader's refusal of the root, a getter's refusal
// outside the items left out, the loop check of the object graph; document
// is then left as it was.
Error LoadFromXml(const std::string& text, shared_ptr<IZavra>& document);

// Code 0 with the document's text in text (its previous contents
// replaced), or code 3 ("Xml save error") with the writer's message; text
// is then left exactly as it was. The document is read, never changed: a
// data value and a session's live root serve alike.
Error SaveToXml(const IZavra& document, std::string& text);

// A new session over the document, mirrored at time 0, which tells listener
// about each commit that had staged changes. The caller owns it; the
// session must outlive every live object it hands out. What building it
// throws (a getter's refusal while the document is mirrored) propagates,
// and no session is left.
shared_ptr<Session> CreateSession(const IZavra& document, const std::function<void(Session&)>& listener);

} // namespace zdom2
