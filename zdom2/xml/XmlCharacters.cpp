#include "zdom2/xml/XmlCharacters.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zdom2 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementReference = "&#xFFFD;";

// One character decoded at an offset: its code point and length, or, for a
// malformed sequence, the length of its maximal subpart (at least 1).
struct Decoded {
    char32_t c;
    size_t length;
    bool valid;
};

Decoded DecodeAt(std::string_view s, size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return {b0, 1, true};
    // Continuation bytes and the range the first of them must lie in (which
    // excludes overlong forms, surrogates and code points past U+10FFFF).
    size_t need = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size())
            return {0, k, false};
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return {0, k, false};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, need + 1, true};
}

bool StartsWith(std::string_view s, size_t i, std::string_view prefix)
{
    return s.substr(i, prefix.size()) == prefix;
}

bool IsDigit(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return true;
    return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// The length of a numeric character reference at i ("&#65;", "&#x41;", as
// the parser decodes them: digits up to the first ';') whose character XML
// does not allow; 0 for any other text.
size_t ForbiddenReferenceAt(std::string_view s, size_t i)
{
    if (!StartsWith(s, i, "&#"))
        return 0;
    size_t j = i + 2;
    const bool hex = j < s.size() && s[j] == 'x';
    if (hex)
        ++j;
    const size_t digits = j;
    uint64_t value = 0;
    for (; j < s.size() && IsDigit(s[j], hex); ++j) {
        const char d = s[j];
        const unsigned digit = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
        // Anything past U+10FFFF is as forbidden as the largest number.
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + digit;
    }
    if (j == digits || j >= s.size() || s[j] != ';')
        return 0;
    if (value <= 0x10FFFF && XmlCharacters::IsAllowed(static_cast<char32_t>(value)))
        return 0;
    return j + 1 - i;
}

// Whether the '&' at i starts no reference the parser decodes: neither a
// numeric one ("&#") nor one of the five named ones with its ';'. tinyxml2
// keeps such an '&' as it stands but, past a reference it has already
// decoded (the value having grown shorter than its text), moves on without
// writing it, so that a byte of the text before it takes its place ("&amp;x&b"
// reads "&xmb"). The repair writes it as "&amp;" instead.
bool UndecodedAmpersandAt(std::string_view s, size_t i)
{
    if (s[i] != '&' || StartsWith(s, i, "&#"))
        return false;
    for (const std::string_view name : {"quot;", "amp;", "apos;", "lt;", "gt;"}) {
        if (StartsWith(s, i + 1, name))
            return false;
    }
    return true;
}

// A processing instruction other than the XML declaration ("<?xml ...?>")
// at i: its length up to and with "?>", or 0 (also when it never ends:
// the parser reports that).
size_t InstructionAt(std::string_view s, size_t i)
{
    if (!StartsWith(s, i, "<?"))
        return 0;
    if (StartsWith(s, i + 2, "xml")) {
        const size_t after = i + 5;
        if (after >= s.size() || s[after] == '?' || s[after] == ' ' || s[after] == '\t' || s[after] == '\n' ||
            s[after] == '\r')
            return 0;
    }
    const size_t end = s.find("?>", i + 2);
    return end == std::string_view::npos ? 0 : end + 2 - i;
}

// Where the scan stands: references count only in character data and
// attribute values.
enum class Context { Text, Tag, Attribute, Comment, CData, Instruction, Declaration };

// Moves the context on over the byte at i; returns the length of markup
// that opens or closes a context there (so it is copied whole), else 0.
size_t Advance(std::string_view s, size_t i, Context& context, char& quote)
{
    switch (context) {
    case Context::Text:
        if (s[i] != '<')
            return 0;
        if (StartsWith(s, i, "<!--")) {
            context = Context::Comment;
            return 4;
        }
        if (StartsWith(s, i, "<![CDATA[")) {
            context = Context::CData;
            return 9;
        }
        if (StartsWith(s, i, "<?")) {
            context = Context::Instruction;
            return 2;
        }
        if (StartsWith(s, i, "<!")) {
            context = Context::Declaration;
            return 2;
        }
        context = Context::Tag;
        return 1;
    case Context::Tag:
        if (s[i] == '"' || s[i] == '\'') {
            quote = s[i];
            context = Context::Attribute;
        } else if (s[i] == '>') {
            context = Context::Text;
        }
        return 0;
    case Context::Attribute:
        if (s[i] == quote)
            context = Context::Tag;
        return 0;
    case Context::Comment:
        if (StartsWith(s, i, "-->")) {
            context = Context::Text;
            return 3;
        }
        return 0;
    case Context::CData:
        if (StartsWith(s, i, "]]>")) {
            context = Context::Text;
            return 3;
        }
        return 0;
    case Context::Instruction:
        if (StartsWith(s, i, "?>")) {
            context = Context::Text;
            return 2;
        }
        return 0;
    case Context::Declaration:
        if (s[i] == '>')
            context = Context::Text;
        return 0;
    }
    return 0;
}

// Bytes that are copied as they are in every context and change none: the
// printable ASCII characters other than those that open or close markup
// or a reference (< > & " ' - ] ?), and tab and carriage return. A line
// feed is not among them (it counts a line).
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[c] = true;
    for (const unsigned char c : std::string_view("<>&\"'-]?"))
        plain[c] = false;
    plain['\t'] = true;
    plain['\r'] = true;
    return plain;
}();

bool IsPlain(char c) { return kPlainBytes[static_cast<unsigned char>(c)]; }

// For a printable ASCII byte that starts no instruction, comment, CDATA
// section, declaration or reference where it stands: moves the context on
// as Advance would (Advance then returns 0 or, for a tag's '<', 1) and
// returns true; the byte is copied as it is. Else false, context untouched.
bool MovesContextOnly(std::string_view s, size_t i, Context& context, char& quote)
{
    const char c = s[i];
    switch (context) {
    case Context::Text:
        if (c == '<') {
            if (i + 1 >= s.size() || s[i + 1] == '!' || s[i + 1] == '?')
                return false;
            context = Context::Tag;
            return true;
        }
        // Outside markup only '<' moves the context and '&' may start a
        // reference.
        return c != '&' && c >= 0x20 && c < 0x7F;
    case Context::Tag:
        if (c == '"' || c == '\'') {
            quote = c;
            context = Context::Attribute;
            return true;
        }
        if (c == '>') {
            context = Context::Text;
            return true;
        }
        return false;
    case Context::Attribute:
        if (c == quote) {
            context = Context::Tag;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Sixteen bytes as one vector (GCC's vector extension, SSE2 on x86-64).
using Bytes16 = signed char __attribute__((vector_size(16)));

// Which of sixteen bytes may need a look, one bit per byte from the lowest:
// a control character other than tab, line feed and carriage return, a
// byte of a multi-byte sequence (negative as a signed char), a '&' that
// may start a reference or a '?' that may start an instruction. Blocks
// without such a byte are what most of a document is made of, indented
// lines included.
unsigned LookMask(const char* bytes)
{
    Bytes16 block;
    std::memcpy(&block, bytes, sizeof block);
    const Bytes16 look = ((block < 0x20) & (block != '\t') & (block != '\n') & (block != '\r')) | (block == '&') |
                         (block == '?');
#if defined(__SSE2__)
    __m128i bits;
    std::memcpy(&bits, &look, sizeof bits);
    return static_cast<unsigned>(_mm_movemask_epi8(bits));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i)
        mask |= look[i] != 0 ? 1u << i : 0u;
    return mask;
#endif
}

} // namespace

bool XmlCharacters::IsAllowed(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

XmlCharacters::Repair XmlCharacters::RepairText(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    Repair repair;
    repair.text.reserve(text.size());
    size_t line = 1;
    auto replaced = [&] {
        if (repair.replaced++ == 0)
            repair.firstLine = line;
    };
    Context context = Context::Text;
    char quote = '"';
    size_t i = 0;
    while (i < text.size()) {
        // Runs of plain bytes, most of a document, go over at once.
        if (IsPlain(text[i])) {
            size_t end = i + 1;
            while (end < text.size() && IsPlain(text[end]))
                ++end;
            repair.text.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // The markup characters met most, where they can only move the
        // context on (as the full steps below would, without their tests).
        if (MovesContextOnly(text, i, context, quote)) {
            repair.text.push_back(text[i]);
            ++i;
            continue;
        }
        if (context == Context::Text) {
            if (const size_t instruction = InstructionAt(text, i)) {
                // Dropped, its line breaks kept so that lines still count.
                for (const char c : text.substr(i, instruction)) {
                    if (c == '\n') {
                        repair.text.push_back('\n');
                        ++line;
                    }
                }
                ++repair.instructions;
                i += instruction;
                continue;
            }
        }
        const bool referencesCount = context == Context::Text || context == Context::Attribute;
        if (const size_t markup = Advance(text, i, context, quote)) {
            repair.text.append(text.substr(i, markup));
            i += markup;
            continue;
        }
        if (referencesCount) {
            if (const size_t reference = ForbiddenReferenceAt(text, i)) {
                replaced();
                repair.text.append(kReplacementReference);
                i += reference;
                continue;
            }
            if (UndecodedAmpersandAt(text, i)) {
                repair.text.append("&amp;");
                ++i;
                continue;
            }
        }
        const Decoded d = DecodeAt(text, i);
        if (d.valid && IsAllowed(d.c)) {
            repair.text.append(text.substr(i, d.length));
        } else {
            replaced();
            repair.text.append(kReplacement);
        }
        if (text[i] == '\n')
            ++line;
        i += d.length;
    }
    return repair;
}

bool XmlCharacters::NeedsRepair(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    const char* const s = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Sixteen bytes at a time while none needs a look; else on to the
        // first that does.
        if (i + sizeof(Bytes16) <= n) {
            const unsigned look = LookMask(s + i);
            if (look == 0) {
                i += sizeof(Bytes16);
                continue;
            }
            i += static_cast<size_t>(__builtin_ctz(look));
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '&') {
            if (ForbiddenReferenceAt(text, i) != 0 || UndecodedAmpersandAt(text, i))
                return true;
            ++i;
        } else if (c == '?') {
            if (i > 0 && s[i - 1] == '<' && InstructionAt(text, i - 1) != 0)
                return true;
            ++i;
        } else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            if (c < 0x80) {
                ++i;
                continue;
            }
            const Decoded d = DecodeAt(text, i);
            if (!d.valid || !IsAllowed(d.c))
                return true;
            i += d.length;
        } else {
            return true;
        }
    }
    return false;
}

size_t XmlCharacters::FirstForbidden(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const Decoded d = DecodeAt(text, i);
        if (!d.valid || !IsAllowed(d.c))
            return i;
        i += d.length;
    }
    return std::string_view::npos;
}

} // namespace zdom2
