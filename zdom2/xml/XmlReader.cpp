#include "zdom2/xml/XmlReader.h"

#include "zdom2/xml/XmlCharacters.h"

#include "foundation/Log.h"

#include <emmintrin.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// The first of the sixteen bytes at p that is one of kTagStops but NUL, or
// null when none is; the caller knows the sixteen bytes lie in the text.
const char* FirstTagStopOf16(const char* p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\''))),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    return mask == 0 ? nullptr : p + __builtin_ctz(mask);
}

// The attributes of the start tag whose name begins at `p` (counted by
// their '=' outside quoted values), and where the tag ends: past its '>',
// or at the end of the zero-terminated text, which ends at `end`.
const char* CountAttributes(const char* p, const char* end, size_t& count)
{
    count = 0;
    for (;;) {
        // Sixteen bytes at a time while they lie before the end (where
        // the NUL is), then one by one.
        while (end - p >= 16) {
            if (const char* stop = FirstTagStopOf16(p)) {
                p = stop;
                break;
            }
            p += 16;
        }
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

// Where the text of the canvas object list lies, as one pass over the
// markup finds it: the content of the first child element of the root's
// first "zObjects" element, and where each of its child elements begins.
struct ObjectListText {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<const char*> children;
};

// What the pass over the markup learned besides the attribute counts.
struct MarkupFacts {
    // The deepest nesting of elements.
    size_t deepest = 0;
    // Set when the list was found, closed, with at least one child and with
    // nothing but white space, comments and processing instructions
    // between its children: a list that can be read in pieces.
    bool listFound = false;
    ObjectListText list;
    // Where the text ends (its first NUL).
    const char* textEnd = nullptr;
};

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The element name of the start tag whose name begins at p.
std::string_view TagName(const char* p, const char* end)
{
    const char* q = p;
    while (q < end && !IsXmlSpace(*q) && *q != '/' && *q != '>')
        ++q;
    return std::string_view(p, static_cast<size_t>(q - p));
}

// One pass over the zero-terminated text, in the time of reading it: markup
// that cannot hold attributes (comments, CDATA sections, declarations, end
// tags) is passed over whole; character text holds no '<'. Refuses a start
// tag with too many attributes; finds the object list on the way.
MarkupFacts ScanMarkup(const char* text)
{
    // The list's place: not yet reached, inside its "zObjects" before its
    // first child element, inside the list, or behind (or not to be read in
    // pieces).
    enum class Stage { Before, InObjects, InList, Done };
    constexpr size_t kListDepth = 3;
    MarkupFacts facts;
    Stage stage = Stage::Before;
    size_t depth = 0;
    size_t roots = 0;
    const char* const end = text + std::strlen(text);
    facts.textEnd = end;
    const char* p = text;
    while (p < end) {
        if (*p != '<') {
            const char* markup = std::strchr(p, '<');
            if (stage == Stage::InList && depth == kListDepth &&
                !std::all_of(p, markup == nullptr ? end : markup, IsXmlSpace))
                stage = Stage::Done;
            if (markup == nullptr)
                break;
            p = markup;
        }
        const char next = p[1];
        if (next == '!' || next == '?') {
            const std::string_view rest(p, static_cast<size_t>(end - p));
            const bool comment = rest.starts_with("<!--");
            if (comment)
                p = Past(p + 4, end, "-->");
            else if (rest.starts_with("<![CDATA["))
                p = Past(p + 9, end, "]]>");
            else if (next == '?')
                p = Past(p + 2, end, "?>");
            else
                p = Past(p + 2, end, ">");
            // Between the list's children only comments and processing
            // instructions read the same on their own.
            if (stage == Stage::InList && depth == kListDepth && !comment && next != '?')
                stage = Stage::Done;
        } else if (next == '/') {
            if (stage == Stage::InList && depth == kListDepth) {
                facts.list.end = p;
                facts.listFound = !facts.list.children.empty();
                stage = Stage::Done;
            } else if (stage == Stage::InObjects && depth == kListDepth - 1) {
                stage = Stage::Done;
            }
            p = Past(p + 2, end, ">");
            if (depth > 0)
                --depth;
        } else {
            const char* const tag = p;
            size_t count = 0;
            p = CountAttributes(p + 1, end, count);
            if (count > kMaxAttributesPerElement)
                throw std::runtime_error("XML element with more than " + std::to_string(kMaxAttributesPerElement) +
                                         " attributes");
            const bool empty = p - tag >= 3 && p[-1] == '>' && p[-2] == '/';
            if (depth == 0)
                ++roots;
            if (stage == Stage::Before && roots == 1 && depth == 1 && TagName(tag + 1, end) == "zObjects") {
                stage = empty ? Stage::Done : Stage::InObjects;
            } else if (stage == Stage::InObjects && depth == kListDepth - 1) {
                stage = empty ? Stage::Done : Stage::InList;
                facts.list.begin = p;
            } else if (stage == Stage::InList && depth == kListDepth) {
                facts.list.children.push_back(tag);
            }
            if (!empty)
                facts.deepest = std::max(facts.deepest, ++depth);
        }
    }
    if (!facts.listFound)
        facts.list = ObjectListText();
    return facts;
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

// The refusal of a text the parser cannot read carries only a number: the
// parser's own name for the fault and the line it gives (for an element
// left open or closed by another name, the line the element begins on;
// an empty text is line 1) are logged beside it, for whoever has to mend
// the file.
void LogParseError(tinyxml2::XMLError error, int line)
{
    zavra::Log(zavra::kLogError, kXmlReaderLogTag,
               "XmlReader::LoadFromString: XML parse error " + std::to_string(ParseErrorNumber(error)) + " is " +
                   tinyxml2::XMLDocument::ErrorIDToName(error) + " on line " + std::to_string(std::max(line, 1)));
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

// The text of a piece of the object list, in bytes: parsed, read and freed
// while its tree is in the processor's cache, where the tree of a whole
// large document is not (and is read from memory a second time).
constexpr size_t kPieceBytes = 64 * 1024;
thread_local size_t tPieceBytes = kPieceBytes;

// The list's pieces: the first begins at the content's start and holds the
// first child element; each other begins at a child element once the last
// one holds pieceBytes.
std::vector<const char*> PieceCuts(const ObjectListText& list, size_t pieceBytes)
{
    std::vector<const char*> cuts{list.begin};
    for (size_t i = 1; i < list.children.size(); ++i) {
        if (static_cast<size_t>(list.children[i] - cuts.back()) >= pieceBytes)
            cuts.push_back(list.children[i]);
    }
    cuts.push_back(list.end);
    return cuts;
}

// Reads the document with its object list read in pieces: the rest of the
// text (the list's content left out) is parsed as one document, and the
// list's children are read from their pieces where the reader comes to the
// emptied list. Null when that cannot give what reading the whole text
// gives (a warning, a fault, a second root, a list not where the pass
// found it); nothing has then been logged, and the watch has been told
// that the read starts over.
shared_ptr<ZavraData> ReadInPieces(const char* text, const MarkupFacts& facts)
{
    const ObjectListText& list = facts.list;
    const size_t restBytes = static_cast<size_t>((list.begin - text) + (facts.textEnd - list.end));
    try {
        // The pieces are parsed and read from here on, while the rest is.
        XmlReadEngine::PieceRead pieces(PieceCuts(list, tPieceBytes), &XmlTypeReaders::ReadZObject,
                                        XmlReadEngine::kArrayRefusal);
        std::string rest;
        rest.reserve(restBytes);
        rest.append(text, list.begin).append(list.end, facts.textEnd);
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        if (document.Parse(rest.c_str(), rest.size()) != tinyxml2::XML_SUCCESS)
            return nullptr;
        const tinyxml2::XMLElement* root = document.FirstChildElement();
        if (!root || root->NextSiblingElement())
            return nullptr;
        const tinyxml2::XMLElement* objects = root->FirstChildElement("zObjects");
        const tinyxml2::XMLElement* emptied = objects ? objects->FirstChildElement() : nullptr;
        if (!emptied || !emptied->NoChildren())
            return nullptr;
        pieces.SetList(*emptied);
        shared_ptr<ZavraData> read;
        {
            const XmlReadEngine::ReleasingReadElements releasing(document);
            read = XmlReader::LoadZavra(*root);
        }
        if (!pieces.ListRead())
            return nullptr;
        pieces.Commit();
        return read;
    } catch (...) {
        return nullptr;
    }
}

// Whether a text needs repair, worked out on a thread of its own for a
// large text (the caller meanwhile passes over its markup), at once on the
// caller's for a small one or where no thread is to be had.
class RepairCheck {
public:
    explicit RepairCheck(const std::string& text)
    {
        if (text.size() >= kThreadBytes) {
            try {
                checker_ = std::thread([this, &text] { needsRepair_ = XmlCharacters::NeedsRepair(text); });
                return;
            } catch (const std::system_error&) {
                // Checked here.
            }
        }
        needsRepair_ = XmlCharacters::NeedsRepair(text);
    }
    ~RepairCheck()
    {
        if (checker_.joinable())
            checker_.join();
    }
    RepairCheck(const RepairCheck&) = delete;
    RepairCheck& operator=(const RepairCheck&) = delete;

    bool NeedsRepair() const
    {
        if (checker_.joinable())
            checker_.join();
        return needsRepair_;
    }

private:
    // Below this many bytes the check takes less than starting a thread.
    static constexpr size_t kThreadBytes = 256 * 1024;
    mutable std::thread checker_;
    bool needsRepair_ = false;
};

// Whether the last read on this thread read its object list in pieces.
thread_local bool tReadInPieces = false;

} // namespace

shared_ptr<ZavraData> XmlReader::LoadFromString(const std::string& text)
{
    tReadInPieces = false;
    const PooledValues pooled;
    // As a C string: the text ends at its first NUL. Most documents need no
    // repair, and are parsed as they stand rather than copied first: the
    // pass over the markup reads the text as it stands while the check for
    // characters to repair runs beside it, and is made again over the
    // repaired text (its fault too) in the few that need one.
    std::string repaired;
    const char* begin = text.c_str();
    std::optional<MarkupFacts> scanned;
    std::exception_ptr scanFault;
    {
        const RepairCheck check(text);
        try {
            scanned = ScanMarkup(begin);
        } catch (...) {
            scanFault = std::current_exception();
        }
        if (check.NeedsRepair()) {
            repaired = RepairedText(text);
            begin = repaired.c_str();
            scanned.reset();
            scanFault = nullptr;
        }
    }
    if (scanFault)
        std::rethrow_exception(scanFault);
    const MarkupFacts facts = scanned ? std::move(*scanned) : ScanMarkup(begin);
    // Far below the parser's limit on nesting, which a piece, read without
    // the elements around the list, would not meet where the whole text
    // does.
    if (facts.listFound && tPieceBytes != 0 && facts.deepest <= static_cast<size_t>(TINYXML2_MAX_ELEMENT_DEPTH) - 10) {
        if (shared_ptr<ZavraData> read = ReadInPieces(begin, facts)) {
            tReadInPieces = true;
            return read;
        }
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError error = document.Parse(begin);
    if (error != tinyxml2::XML_SUCCESS) {
        LogParseError(error, document.ErrorLineNum());
        throw std::runtime_error("XML parse error: " + std::to_string(ParseErrorNumber(error)));
    }
    // tinyxml2 9 accepts a byte-order mark followed by white space as an
    // empty document without error; it is the empty document all the same.
    if (document.NoChildren()) {
        LogParseError(tinyxml2::XML_ERROR_EMPTY_DOCUMENT, 1);
        throw std::runtime_error("XML parse error: 15");
    }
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

namespace {

// How an item left out is named: an object by its id, a step or an action
// by its place in its list and its target, a declaration by its selector,
// a font class or family by its name, a font face by its file, a
// background layer by its place.
std::string ObjectName(const tinyxml2::XMLElement& element, size_t)
{
    const char* id = XmlReadEngine::StatedText(element, "id");
    return id != nullptr ? "'" + std::string(id) + "'" : std::string("without an id");
}

std::string StepName(const tinyxml2::XMLElement& element, size_t index)
{
    std::string name = std::to_string(index);
    if (const char* target = XmlReadEngine::StatedText(element, "target"))
        name += " (to '" + std::string(target) + "')";
    return name;
}

std::string DeclarationName(const tinyxml2::XMLElement& element, size_t)
{
    const char* selector = XmlReadEngine::StatedText(element, "styleSelector");
    return selector != nullptr ? "'" + std::string(selector) + "'" : std::string("without a selector");
}

std::string FontName(const tinyxml2::XMLElement& element, size_t)
{
    const char* name = XmlReadEngine::StatedText(element, "name");
    return name != nullptr ? "'" + std::string(name) + "'" : std::string("without a name");
}

std::string FaceName(const tinyxml2::XMLElement& element, size_t)
{
    const char* source = XmlReadEngine::StatedText(element, "fontSrc");
    return source != nullptr ? "'" + std::string(source) + "'" : std::string("without a source");
}

std::string PlaceName(const tinyxml2::XMLElement&, size_t index)
{
    return std::to_string(index);
}

} // namespace

XmlReader::BadItemsLeftOut::BadItemsLeftOut()
    : LeavingOutBadItems({{&XmlReader::ReadZObject, "canvas object", &ObjectName},
                          {&XmlReader::ReadStyleDeclaration, "style declaration", &DeclarationName},
                          {&XmlReader::ReadPathStep, "path step", &StepName},
                          {&XmlReader::ReadPathAction, "path action", &StepName},
                          {&XmlReader::ReadBackgroundLayer, "background layer", &PlaceName},
                          {&XmlReader::ReadFontClass, "font class", &FontName},
                          {&XmlReader::ReadFontFamily, "font family", &FontName},
                          {&XmlReader::ReadFontFace, "font face", &FaceName}})
{
}

XmlReader::PieceSize::PieceSize(size_t bytes) : previous_(tPieceBytes)
{
    tPieceBytes = bytes;
}

XmlReader::PieceSize::~PieceSize()
{
    tPieceBytes = previous_;
}

shared_ptr<ZavraData> XmlReader::LoadFromString(const std::string& text, ReadFacts& facts)
{
    const GenericStructureCount count;
    shared_ptr<ZavraData> read = LoadFromString(text);
    facts.genericStructures = count.Read();
    facts.readInPieces = tReadInPieces;
    return read;
}

shared_ptr<ZavraData> XmlReader::LoadFromString(const std::string& text, ReadFacts& facts,
                                                const ConstructorWatch::Built& objectBuilt,
                                                const std::function<void()>& restarted)
{
    const ConstructorWatch watch(ZObjectTable().typeName, objectBuilt, restarted);
    return LoadFromString(text, facts);
}

} // namespace zdom2
