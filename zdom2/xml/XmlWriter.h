#pragma once

// The document XML writer: a typed document root in, the text of
// "zavra.xml" out, stating only what differs from the values a reader fills
// in for absent properties. Reached from the document entry point SaveToXml
// (nothing in the viewer saves); the root may be an immutable data value or
// the live root of a session, read only through IZavra and never changed.
//
// On the thread that uses the document model (its reference counts are not
// atomic). One call builds and destroys its own XML document; only the
// writers' default values outlive it, each built once per process.
//
// Failures: the first fault (an enumeration code or kind tag of no name, a
// selector of no kind, a getter's refusal) is a std::runtime_error with its
// fixed text, and no text at all is returned.
//
// The per-type writers (SaveBackground, SaveZArrow, ...) and the value and
// generic writers come from XmlTypeWriters and XmlWriteEngine; callers
// other than tests use SaveToString only.

#include "zdom2/xml/XmlTypeWriters.h"

#include <string>

namespace zdom2 {

class XmlWriter : public XmlTypeWriters {
public:
    // The root element "zavra" with its attributes and what differs from the
    // defaults, printed with four blanks of indent per level and a newline
    // at the end; no XML declaration.
    static std::string SaveToString(const IZavra& root);
};

} // namespace zdom2
