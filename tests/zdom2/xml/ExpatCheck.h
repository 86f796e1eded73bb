#pragma once

// An independent judge of well-formed XML for the reader and writer tests:
// expat, a strict parser (invalid UTF-8, characters XML does not allow and
// references to them, a second root element are all errors there).

#include <expat.h>

#include <string>

namespace zdom2::xmltest {

// "" when text is a well-formed XML document, else expat's message with
// the line.
inline std::string ExpatError(const std::string& text)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
    std::string error;
    if (status != XML_STATUS_OK)
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " on line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return error;
}

} // namespace zdom2::xmltest
