#include "zdom2/xml/XmlReader.h"

#include "zdom2/xml/XmlCharacters.h"

#include <tinyxml2.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zdom2 {

namespace {

// tinyxml2 compares each attribute of a tag with every earlier one, so one
// tag with n attributes costs n * n / 2 comparisons (100,000 of them take
// half a minute). No element of a document has more than a dozen; a tag
// with more than this many is refused before the parser sees it.
constexpr size_t kMaxAttributesPerElement = 256;

// Where the text of a markup construct that starts at `at` ends: just past
// `close`, or the end of the text when it never comes (the parser then
// reports the unterminated construct).
const char* Past(const char* at, const char* end, std::string_view close)
{
    for (const char* p = at; p + close.size() <= end; ++p) {
        if (*p == close[0] && std::memcmp(p, close.data(), close.size()) == 0)
            return p + close.size();
    }
    return end;
}

// The bytes that end a run inside a start tag: quotes open and close
// values, '=' outside them counts an attribute, '>' outside them ends the
// tag, and the text's closing NUL ends everything.
constexpr std::array<bool, 256> kTagStops = [] {
    std::array<bool, 256> stops{};
    for (const unsigned char c : std::string_view("\"'=>"))
        stops[c] = true;
    stops[0] = true;
    return stops;
}();

// The attributes of the start tag whose name begins at `p` (counted by
// their '=' outside quoted values), and where the tag ends: past its '>',
// or at the end of the zero-terminated text.
const char* CountAttributes(const char* p, size_t& count)
{
    count = 0;
    for (;;) {
        while (!kTagStops[static_cast<unsigned char>(*p)])
            ++p;
        const char c = *p;
        if (c == '\0')
            return p;
        if (c == '>')
            return p + 1;
        if (c == '=') {
            ++count;
            ++p;
            continue;
        }
        // Values make up most of a tag: their end is searched for as the
        // C library searches, many bytes at a time.
        const char* close = std::strchr(p + 1, c);
        if (close == nullptr)
            return p + 1 + std::strlen(p + 1);
        p = close + 1;
    }
}

// One pass over the zero-terminated text, in the time of reading it: markup
// that cannot hold attributes (comments, CDATA sections, declarations, end
// tags) is passed over whole; character text holds no '<'.
void CheckAttributeCounts(const char* text)
{
    const char* const end = text + std::strlen(text);
    const char* p = text;
    while (p < end) {
        if (*p != '<') {
            p = std::strchr(p, '<');
            if (p == nullptr)
                return;
        }
        const char next = p[1];
        if (next == '!' || next == '?') {
            const std::string_view rest(p, static_cast<size_t>(end - p));
            if (rest.starts_with("<!--"))
                p = Past(p + 4, end, "-->");
            else if (rest.starts_with("<![CDATA["))
                p = Past(p + 9, end, "]]>");
            else if (next == '?')
                p = Past(p + 2, end, "?>");
            else
                p = Past(p + 2, end, ">");
        } else if (next == '/') {
            p = Past(p + 2, end, ">");
        } else {
            size_t count = 0;
            p = CountAttributes(p + 1, count);
            if (count > kMaxAttributesPerElement)
                throw std::runtime_error("XML element with more than " + std::to_string(kMaxAttributesPerElement) +
                                         " attributes");
        }
    }
}

// The parse error numbers messages give: those of the tinyxml2 2.x series,
// which documents and their tools know, mapped from the library's own.
// Two faults have no number of their own there and keep the library's
// judgement: an element still open at the end of the text is reported as a
// mismatched end tag (16), and nesting deeper than the library allows
// (tinyxml2 9 refuses more than 100 levels) as any other failure (17).
int ParseErrorNumber(tinyxml2::XMLError error)
{
    switch (error) {
    case tinyxml2::XML_ERROR_PARSING_ELEMENT:
        return 7;
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
        return 8;
    case tinyxml2::XML_ERROR_PARSING_TEXT:
        return 10;
    case tinyxml2::XML_ERROR_PARSING_CDATA:
        return 11;
    case tinyxml2::XML_ERROR_PARSING_COMMENT:
        return 12;
    case tinyxml2::XML_ERROR_PARSING_DECLARATION:
        return 13;
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN:
        return 14;
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
        return 15;
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
        return 16;
    default:
        return 17;
    }
}

// Characters XML does not allow are read as U+FFFD, with one warning, so
// that no value holds what no XML text may hold (and the writer could not
// write back).
std::string RepairedText(const std::string& text)
{
    XmlCharacters::Repair repair = XmlCharacters::RepairText(text);
    if (repair.replaced != 0)
        XmlReadEngine::Warn("XmlReader::LoadFromString: " + std::to_string(repair.replaced) +
                            " character(s) that XML does not allow (malformed UTF-8, a control character or a "
                            "reference to one) read as U+FFFD, the first on line " +
                            std::to_string(repair.firstLine));
    return std::move(repair.text);
}

// A well-formed document has one root element; tinyxml2 reads more.
void WarnOfSecondRoot(const tinyxml2::XMLElement& root)
{
    if (const tinyxml2::XMLElement* second = root.NextSiblingElement())
        XmlReadEngine::Warn(std::string("XmlReader::LoadFromString: a second root element '") + second->Name() +
                            "' on line " + std::to_string(second->GetLineNum()) +
                            " is ignored, with everything after it");
}

} // namespace

shared_ptr<ZavraData> XmlReader::LoadFromString(const std::string& text)
{
    // As a C string: the text ends at its first NUL. Most documents need no
    // repair, and are parsed as they stand rather than copied first.
    std::string repaired;
    const char* begin = text.c_str();
    if (XmlCharacters::NeedsRepair(text)) {
        repaired = RepairedText(text);
        begin = repaired.c_str();
    }
    CheckAttributeCounts(begin);
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError error = document.Parse(begin);
    if (error != tinyxml2::XML_SUCCESS)
        throw std::runtime_error("XML parse error: " + std::to_string(ParseErrorNumber(error)));
    // tinyxml2 9 accepts a byte-order mark followed by white space as an
    // empty document without error; it is the empty document all the same.
    if (document.NoChildren())
        throw std::runtime_error("XML parse error: 15");
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (!root)
        throw std::runtime_error("XML document has no root element");
    shared_ptr<ZavraData> read;
    {
        const XmlReadEngine::ReleasingReadElements releasing(document);
        read = LoadZavra(*root);
    }
    WarnOfSecondRoot(*root);
    return read;
}

shared_ptr<ZavraData> XmlReader::LoadFromString(const std::string& text, ReadFacts& facts)
{
    const GenericStructureCount count;
    shared_ptr<ZavraData> read = LoadFromString(text);
    facts.genericStructures = count.Read();
    return read;
}

shared_ptr<ZavraData> XmlReader::LoadFromString(const std::string& text, ReadFacts& facts,
                                                const ConstructorWatch::Built& objectBuilt)
{
    const ConstructorWatch watch(ZObjectTable().typeName, objectBuilt);
    return LoadFromString(text, facts);
}

} // namespace zdom2
