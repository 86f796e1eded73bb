// The rich-text markup of text and xText elements as the writer makes it
// (XmlWriteEngine::SaveTextValue): the width of the text box, then the
// paragraphs as "p" elements of styled "span" elements.

#include "zdom2/xml/XmlWriteEngine.h"

#include "text/UtfConversion.h"

#include <tinyxml2.h>

#include <stdexcept>

namespace zdom2 {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

const char* AlignmentWord(int32_t align)
{
    switch (align) {
    case 1:
        return "center";
    case 2:
        return "right";
    case 3:
        return "justify";
    default:
        return nullptr; // left, and codes the markup has no word for
    }
}

const char* WeightWord(zavra::FontFaceId::Weight weight)
{
    switch (weight) {
    case zavra::FontFaceId::Weight::Normal:
        return "normal";
    case zavra::FontFaceId::Weight::Bold:
        return "bold";
    }
    throw std::runtime_error("Invalid FontWeightType");
}

const char* StyleWord(zavra::FontFaceId::Style style)
{
    switch (style) {
    case zavra::FontFaceId::Style::Normal:
        return "normal";
    case zavra::FontFaceId::Style::Italic:
        return "italic";
    }
    throw std::runtime_error("Invalid FontStyleType");
}

void SetParagraphAttributes(XMLElement& p, const zavra::Paragraph& paragraph)
{
    if (const char* align = AlignmentWord(paragraph.GetAlign()))
        p.SetAttribute("align", align);
    if (paragraph.GetListType() == 1)
        p.SetAttribute("listType", "bullet");
    if (paragraph.GetIndent() != 0)
        p.SetAttribute("indent", XmlWriteEngine::IntText(paragraph.GetIndent()).c_str());
}

// Only the properties the style sets, in the markup's order.
void SetSpanAttributes(XMLElement& span, const zavra::CharacterStyleContainer& style)
{
    if (style.Has(zavra::kStyleColor)) {
        // Through the colour type, as every colour of the document is written:
        // red, green and blue bytes, alpha dropped.
        const uint32_t abgr = zavra::Color::FromRGBA(style.color).ToABGR();
        const uint32_t rgb = ((abgr & 0xFFu) << 16) | (abgr & 0xFF00u) | ((abgr >> 16) & 0xFFu);
        span.SetAttribute("color", XmlWriteEngine::IntText(rgb).c_str());
    }
    if (style.Has(zavra::kStyleFamily))
        span.SetAttribute("font", XmlWriteEngine::Checked(style.family, "A font name"));
    if (style.Has(zavra::kStyleSize))
        span.SetAttribute("size", XmlWriteEngine::DoubleText(static_cast<double>(style.size)).c_str());
    if (style.Has(zavra::kStyleWeight))
        span.SetAttribute("weight", WeightWord(style.weight));
    if (style.Has(zavra::kStyleStyle))
        span.SetAttribute("style", StyleWord(style.style));
    if (style.Has(zavra::kStyleUnderline))
        span.SetAttribute("underline", style.underline ? "true" : "false");
}

XMLElement* SaveParagraph(XMLDocument& document, const zavra::Paragraph& paragraph)
{
    XMLElement* p = document.NewElement("p");
    SetParagraphAttributes(*p, paragraph);
    const std::u32string& characters = paragraph.GetText();
    if (characters.empty())
        return p;
    size_t offset = 0;
    for (const zavra::StyleRun& run : paragraph.GetStyleRuns()) {
        XMLElement* span = document.NewElement("span");
        XmlWriteEngine::SaveCDataText(document, span, zavra::Utf32ToUtf8(characters.substr(offset, run.length)));
        SetSpanAttributes(*span, run.style);
        p->InsertEndChild(span);
        offset += run.length;
    }
    return p;
}

} // namespace

XMLElement* XmlWriteEngine::SaveTextValue(const std::string& name, XMLDocument& document, const zavra::Text& value)
{
    XMLElement* element = document.NewElement(name.c_str());
    XMLElement* width = document.NewElement("width");
    width->InsertEndChild(document.NewText(DoubleText(value.GetWidth()).c_str()));
    element->InsertEndChild(width);
    for (const zavra::Paragraph& paragraph : value.GetParagraphs())
        element->InsertEndChild(SaveParagraph(document, paragraph));
    return element;
}

void XmlWriteEngine::SaveCDataText(XMLDocument& document, tinyxml2::XMLNode* node, const std::string& text)
{
    size_t position = 0;
    while (position < text.size()) {
        const size_t end = text.find("]]>", position);
        // Up to and with the "]]" of a "]]>"; its ">" opens the next section.
        const size_t length = end == std::string::npos ? text.size() - position : end + 2 - position;
        const std::string part = text.substr(position, length);
        tinyxml2::XMLText* section = document.NewText(Checked(part, "A text"));
        section->SetCData(true);
        node->InsertEndChild(section);
        position += length;
    }
}

} // namespace zdom2
