/*
 * Builds the scene objects for media, placeholders, lines, arrows, markers, pencils and texts by
 * copying what they need from the document. Small base classes each copy one group of values,
 * either from the document object or from the calculated style block, and each kind combines the
 * ones it uses. Images, SWF graphics, PDFs and videos also work out their bounds here, as a box
 * centred on the object's own origin.
 */
#include "viewer/scene/ZMediaObjects.h"

#include "text/Text.h"
#include "zdom2/types/ZArrow.h"
#include "zdom2/types/ZImage.h"
#include "zdom2/types/ZLine.h"
#include "zdom2/types/ZMarker.h"
#include "zdom2/types/ZPdf.h"
#include "zdom2/types/ZPencil.h"
#include "zdom2/types/ZPlaceholder.h"
#include "zdom2/types/ZSwfGraphics.h"
#include "zdom2/types/ZText.h"
#include "zdom2/types/ZVideo.h"

namespace zavra::viewer {

namespace {

constexpr const char* kVideoTypeVideo = "video";

// Half of each side lies on either side of the origin: 480 x 270 becomes {-240, -135, 480, 270}.
Rectangle CentredOn(double width, double height) { return {width * -0.5, -0.5 * height, width, height}; }

// Images and PDF pages scale their mask like the picture.
Rectangle ScaledImageBounds(const TransformedImage& image) {
    // A mask replaces the picture's size altogether: a 100 x 50 mask with scales 2 and 0.5 gives
    // {-100, -12.5, 200, 25}, however large the picture is.
    if (image.mask.has_value()) {
        return CentredOn(image.mask->width * image.imageScaleX, image.mask->height * image.imageScaleY);
    }
    return CentredOn(image.width * image.imageScaleX, image.height * image.imageScaleY);
}

}  // namespace

CurvedLine::CurvedLine(const zdom2::ICurvedLine& document)
    : startEndDistance(document.GetStartEndDistance()), arcHeight(document.GetArcHeight()) {}

Connector::Connector(const zdom2::IConnector& document) : degenerateInvisible(document.GetDegenerateInvisible()) {}

// Keeps the document's order and any repeated points; a document without points gives an empty
// list.
HasPoints::HasPoints(const zdom2::IHasPoints& document) {
    std::vector<glm::dvec2> documentPoints;
    document.CopyPointsInto(documentPoints);
    points.reserve(documentPoints.size());
    for (const glm::dvec2& p : documentPoints) {
        points.emplace_back(p.x, p.y);
    }
}

// The padding and the two deprecated paddings are all copied as they are; which of them applies is
// not decided here.
HasFont::HasFont(const zdom2::CalculatedStyleBlock& style)
    : displayBackground(style.GetDisplayBackground()),
      backgroundAlpha(style.GetBackgroundAlpha()),
      backgroundPadding(style.GetBackgroundPadding()),
      deprecatedBackgroundPaddingHorizontal(style.GetDeprecatedBackgroundPaddingHorizontal()),
      deprecatedBackgroundPaddingVertical(style.GetDeprecatedBackgroundPaddingVertical()),
      color(style.GetColor()),
      backgroundColor(style.GetBackgroundColor()),
      fontClass(style.GetFontClass()) {}

// The text is held through a shared pointer, so whoever copies the pointer keeps the Text alive
// after this object is gone.
HasText::HasText(const zdom2::ZText& document) : text(std::make_shared<Text>(document.GetText())) {}

HasVideoType::HasVideoType(const zdom2::ZVideo& document) : videoType(document.GetVideoType()) {}

ZImage::ZImage(const zdom2::shared_ptr<zdom2::ZImage>& document)
    : ZObject(document, ZObjectType::Image), MediaAsset(*document), PossiblyPlaceholder(*document), Image(*document) {}

Rectangle ZImage::GetBounds() const { return ScaledImageBounds(*this); }

ZSwfGraphics::ZSwfGraphics(const zdom2::shared_ptr<zdom2::ZSwfGraphics>& document)
    : ZObject(document, ZObjectType::SwfGraphics),
      MediaAsset(*document),
      PossiblyPlaceholder(*document),
      SwfGraphics(*document) {}

Rectangle ZSwfGraphics::GetBounds() const {
    // Unlike in ScaledImageBounds, the mask is not scaled: 100 x 50 with both scales at 2 stays
    // 100 x 50, where an image would get 200 x 100.
    if (mask.has_value()) {
        return CentredOn(mask->width, mask->height);
    }
    return CentredOn(width * imageScaleX, height * imageScaleY);
}

ZPdf::ZPdf(const zdom2::shared_ptr<zdom2::ZPdf>& document)
    : ZObject(document, ZObjectType::Pdf), MediaAsset(*document), Pdf(*document), PossiblyPlaceholder(*document) {}

Rectangle ZPdf::GetBounds() const { return ScaledImageBounds(*this); }

ZVideo::ZVideo(const zdom2::shared_ptr<zdom2::ZVideo>& document)
    : ZObject(document, ZObjectType::Video), HasVideoType(*document), MediaAsset(*document) {}

// The size is fixed by the type and not read from the document: 16:9 for "video", 4:3 for any
// other type.
Rectangle ZVideo::GetBounds() const { return videoType == kVideoTypeVideo ? CentredOn(480, 270) : CentredOn(320, 240); }

// The calculated style is resolved once, for the object and its kind alike.
ZPlaceholder::ZPlaceholder(const zdom2::shared_ptr<zdom2::ZPlaceholder>& document)
    : ZPlaceholder(document, ObjectStyle(*document)) {}

ZPlaceholder::ZPlaceholder(const zdom2::shared_ptr<zdom2::ZPlaceholder>& document, ObjectStyle&& style)
    : ZObject(document, ZObjectType::Placeholder, std::move(style)), HasBorder(style.block), Rectangular(*document) {}

ZLine::ZLine(const zdom2::shared_ptr<zdom2::ZLine>& document) : ZLine(document, ObjectStyle(*document)) {}

// The curve base gets both the block and the document, because thickness is paint while the
// distance and arc height are document geometry.
ZLine::ZLine(const zdom2::shared_ptr<zdom2::ZLine>& document, ObjectStyle&& style)
    : ZObject(document, ZObjectType::Line, std::move(style)),
      CurvedLineWithThickness(style.block, *document),
      HasFill(style.block),
      Connector(*document) {}

ZArrow::ZArrow(const zdom2::shared_ptr<zdom2::ZArrow>& document) : ZArrow(document, ObjectStyle(*document)) {}

// Built like a line, with a border in addition.
ZArrow::ZArrow(const zdom2::shared_ptr<zdom2::ZArrow>& document, ObjectStyle&& style)
    : ZObject(document, ZObjectType::Arrow, std::move(style)),
      CurvedLineWithThickness(style.block, *document),
      HasBorder(style.block),
      HasFill(style.block),
      Connector(*document) {}

ZMarker::ZMarker(const zdom2::shared_ptr<zdom2::ZMarker>& document) : ZMarker(document, ObjectStyle(*document)) {}

ZMarker::ZMarker(const zdom2::shared_ptr<zdom2::ZMarker>& document, ObjectStyle&& style)
    : ZObject(document, ZObjectType::Marker, std::move(style)),
      HasFill(style.block),
      HasPoints(*document),
      HasThickness(style.block) {}

ZPencil::ZPencil(const zdom2::shared_ptr<zdom2::ZPencil>& document) : ZPencil(document, ObjectStyle(*document)) {}

// Takes the same bases as ZMarker; in this constructor only the object type tells the two apart.
ZPencil::ZPencil(const zdom2::shared_ptr<zdom2::ZPencil>& document, ObjectStyle&& style)
    : ZObject(document, ZObjectType::Pencil, std::move(style)),
      HasFill(style.block),
      HasPoints(*document),
      HasThickness(style.block) {}

ZText::ZText(const zdom2::shared_ptr<zdom2::ZText>& document) : ZText(document, ObjectStyle(*document)) {}

// The font values come from the style block, the text itself from the document.
ZText::ZText(const zdom2::shared_ptr<zdom2::ZText>& document, ObjectStyle&& style)
    : ZObject(document, ZObjectType::Text, std::move(style)),
      HasFont(style.block),
      HasText(*document),
      PossiblyPlaceholder(*document) {}

}  // namespace zavra::viewer
