/*
 * Builds a temporary element tree, prints it to memory and returns a copy of the text.
 */
#include "zdom2/xml/XmlWriter.h"

#include <tinyxml2.h>

namespace zdom2 {

std::string XmlWriter::SaveToString(const IZavra& root)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.InsertEndChild(SaveZavra(document, root));
    tinyxml2::XMLPrinter printer(nullptr, false, 0);
    document.Print(&printer);
    // CStrSize counts the terminating NUL, so 5 means four characters.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

} // namespace zdom2
