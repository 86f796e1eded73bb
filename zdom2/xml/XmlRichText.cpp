// The rich-text markup of text and xText elements: paragraphs of styled
// spans and the width of the text box (XmlReadEngine::LoadStyledString).

#include "zdom2/xml/XmlReadEngine.h"

#include "zdom2/xml/NumberText.h"
#include "zdom2/xml/XmlAttributes.h"

#include "text/CharacterStylePool.h"
#include "text/UtfConversion.h"

#include <tinyxml2.h>

#include <array>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zdom2 {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

struct Keyword {
    std::string_view text;
    int32_t code;
};

constexpr Keyword kAlignments[] = {{"left", 0}, {"right", 2}, {"center", 1}, {"justify", 3}};
constexpr Keyword kListTypes[] = {{"none", 0}, {"bullet", 1}};

template <size_t N>
int32_t LookUp(const Keyword (&table)[N], const char* text, const char* failure)
{
    for (const Keyword& k : table) {
        if (k.text == text)
            return k.code;
    }
    throw std::runtime_error(failure);
}

[[noreturn]] void FailToRead(const char* attribute)
{
    throw std::runtime_error(std::string("Failed to read ") + attribute);
}

constexpr std::array<std::string_view, 3> kParagraphAttributes = {"align", "listType", "indent"};

zavra::ParagraphStyle ReadParagraphStyle(const XMLElement& p)
{
    int32_t align = 0;
    int32_t listType = 0;
    int32_t indent = 0;
    const auto [alignText, listTypeText, indentText] = AttributesNamed(p, kParagraphAttributes);
    if (alignText)
        align = LookUp(kAlignments, alignText, "Invalid paragraph alignment");
    if (listTypeText)
        listType = LookUp(kListTypes, listTypeText, "Invalid paragraph list type");
    if (indentText)
        indent = NumberText::ReadInt(indentText).value_or(0);
    return zavra::ParagraphStyle(align, indent, listType);
}

void Mark(zavra::CharacterStyleContainer& style, zavra::CharacterStyleProperty property)
{
    style.has[property] = true;
    style.ResetHash();
}

// An attribute (its value text, null when the span does not give it) that
// is either `on` or "normal": whether it is `on`, or nullopt when absent.
std::optional<bool> ReadKeyword(const char* text, const char* attribute, std::string_view on)
{
    if (!text)
        return std::nullopt;
    if (text != on && std::string_view(text) != "normal")
        FailToRead(attribute);
    return text == on;
}

constexpr std::array<std::string_view, 6> kSpanAttributes = {"color", "font", "size", "weight", "style", "underline"};

zavra::CharacterStyleContainer ReadSpanStyle(const XMLElement& span)
{
    zavra::CharacterStyleContainer style;
    const auto [colorText, fontText, sizeText, weightText, styleText, underlineText] =
        AttributesNamed(span, kSpanAttributes);
    if (const char* text = colorText) {
        const std::optional<int64_t> value = NumberText::ReadInt64(text);
        if (!value)
            FailToRead("color");
        // Only the low three bytes count; the style keeps 0xRRGGBBAA.
        style.color = ((static_cast<uint32_t>(*value) & 0xFFFFFFu) << 8) | 0xFFu;
        Mark(style, zavra::kStyleColor);
    }
    if (const char* text = fontText) {
        style.family = text;
        Mark(style, zavra::kStyleFamily);
    }
    if (const char* text = sizeText) {
        const std::optional<float> value = NumberText::ReadFloat(text);
        if (!value)
            FailToRead("size");
        style.size = *value;
        Mark(style, zavra::kStyleSize);
    }
    if (const std::optional<bool> bold = ReadKeyword(weightText, "weight", "bold")) {
        style.weight = *bold ? zavra::FontFaceId::Weight::Bold : zavra::FontFaceId::Weight::Normal;
        Mark(style, zavra::kStyleWeight);
    }
    if (const std::optional<bool> italic = ReadKeyword(styleText, "style", "italic")) {
        style.style = *italic ? zavra::FontFaceId::Style::Italic : zavra::FontFaceId::Style::Normal;
        Mark(style, zavra::kStyleStyle);
    }
    if (const char* text = underlineText) {
        const std::string_view t = text;
        if (const std::optional<int32_t> value = NumberText::ReadInt(t))
            style.underline = *value != 0;
        else if (t == "true" || t == "false")
            style.underline = t == "true";
        else
            FailToRead("underline");
        Mark(style, zavra::kStyleUnderline);
    }
    return style;
}

// The first child that is content (comments and processing instructions
// are passed over), or null.
const XMLNode* FirstContent(const XMLNode* node)
{
    while (node && !XmlReadEngine::IsContent(*node))
        node = node->NextSibling();
    return node;
}

// All CDATA sections joined when there is one; else the value of the first
// content child (an element's name), a text joined with the texts that
// follow it past comments (a comment inside a run of text does not cut it).
std::string SpanText(const XMLElement& span)
{
    std::string cdata;
    bool hasCData = false;
    for (const XMLNode* node = span.FirstChild(); node; node = node->NextSibling()) {
        if (const tinyxml2::XMLText* text = node->ToText(); text && text->CData()) {
            hasCData = true;
            cdata += text->Value();
        }
    }
    if (hasCData)
        return cdata;
    const XMLNode* first = FirstContent(span.FirstChild());
    if (!first->ToText()) {
        const char* value = first->Value();
        return value ? value : "";
    }
    std::string text;
    for (const XMLNode* node = first; node && node->ToText(); node = FirstContent(node->NextSibling()))
        text += node->Value();
    return text;
}

zavra::Paragraph ReadParagraph(const XMLElement& p)
{
    const zavra::ParagraphStyle paragraphStyle = ReadParagraphStyle(p);
    // The runs' characters and their styles are gathered as they come and
    // made one string at the end: each run takes its style from the pool
    // once for all its characters, and its handles move into the
    // paragraph's rather than being shared again one by one.
    std::u32string characters;
    std::vector<zavra::CharacterStyleHandle> styles;
    for (const XMLElement* span = p.FirstChildElement("span"); span; span = span->NextSiblingElement("span")) {
        if (!XmlReadEngine::HasContent(*span))
            continue;
        const std::u32string run = zavra::Utf8ToUtf32(SpanText(*span));
        std::vector<zavra::CharacterStyleHandle> runStyles =
            zavra::CharacterStyleHandle::Repeat(ReadSpanStyle(*span), run.size());
        characters += run;
        styles.insert(styles.end(), std::make_move_iterator(runStyles.begin()),
                      std::make_move_iterator(runStyles.end()));
    }
    return zavra::Paragraph(zavra::StyledString(std::move(characters), std::move(styles)), paragraphStyle);
}

double ReadWidth(const XMLElement& element)
{
    const XMLElement* width = element.FirstChildElement("width");
    if (!width)
        throw std::runtime_error("No width element inside Text xml");
    const XMLNode* first = FirstContent(width->FirstChild());
    const tinyxml2::XMLText* text = first ? first->ToText() : nullptr;
    const std::optional<double> value = text ? NumberText::ReadDouble(text->Value()) : std::nullopt;
    if (!value)
        throw std::runtime_error("Unable to read width for Text");
    if (width->NextSiblingElement("width"))
        throw std::runtime_error("Multiple width elements inside Text xml");
    return *value;
}

} // namespace

shared_ptr<zavra::Text> XmlReadEngine::LoadStyledString(const XMLElement& element)
{
    std::vector<zavra::Paragraph> paragraphs;
    for (const XMLElement* p = element.FirstChildElement("p"); p; p = p->NextSiblingElement("p"))
        paragraphs.push_back(ReadParagraph(*p));
    const double width = ReadWidth(element);
    return zdom2::make_shared<zavra::Text>(std::move(paragraphs), width);
}

} // namespace zdom2
