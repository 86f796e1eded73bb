#pragma once
// The scene objects of the kinds that show content other than plain
// geometry: images, SWF graphics, PDF pages, videos, placeholders, lines and
// arrows, marker and pencil strokes, and text. None holds children. Their
// content records (asset reference, placeholder flag, image geometry) are in
// MediaAsset.h; the line, stroke and text records are here.
//
// Placeholders of the image, SWF, PDF and text kinds, and lines and arrows
// the document marks degenerate-invisible, are built completely but start
// invisible. Lines, arrows, strokes and text have empty bounds of their
// own: their views, which know the drawn geometry and the laid-out text,
// give the bounds the scene uses.
// Threads and failures: as ZObject.h.

#include <memory>
#include <string>
#include <vector>

#include "foundation/Vector2.h"
#include "viewer/scene/MediaAsset.h"
#include "viewer/scene/ZObject.h"

namespace zdom2 {
class IConnector;
class ICurvedLine;
class IHasPoints;
class ZArrow;
class ZImage;
class ZLine;
class ZMarker;
class ZPdf;
class ZPencil;
class ZPlaceholder;
class ZSwfGraphics;
class ZText;
class ZVideo;
}  // namespace zdom2

namespace zavra {
class Text;
}

namespace zavra::viewer {

struct CurvedLine {
    explicit CurvedLine(const zdom2::ICurvedLine& document);
    double startEndDistance;
    double arcHeight;
};

struct CurvedLineWithThickness : HasThickness, CurvedLine {
    CurvedLineWithThickness(const zdom2::CalculatedStyleBlock& style, const zdom2::ICurvedLine& document)
        : HasThickness(style), CurvedLine(document) {}
};

struct Connector {
    explicit Connector(const zdom2::IConnector& document);
    bool degenerateInvisible;
};

using Point = Vector2d;

struct HasPoints {
    explicit HasPoints(const zdom2::IHasPoints& document);
    std::vector<Point> points;
};

// The text paint and font class of the calculated style.
struct HasFont {
    explicit HasFont(const zdom2::CalculatedStyleBlock& style);
    bool displayBackground;
    double backgroundAlpha;
    double backgroundPadding;
    double deprecatedBackgroundPaddingHorizontal;
    double deprecatedBackgroundPaddingVertical;
    Color color;
    Color backgroundColor;
    std::string fontClass;
};

// A copy of the document's text, shared with the text view; later changes
// of the document do not reach it.
struct HasText {
    explicit HasText(const zdom2::ZText& document);
    std::shared_ptr<Text> text;
};

// Stored as the document gives it; the system compares it with "youtube",
// "vimeo", "video" and "sound".
struct HasVideoType {
    explicit HasVideoType(const zdom2::ZVideo& document);
    std::string videoType;
};

class ZImage : public ZObject, public MediaAsset, public PossiblyPlaceholder, public Image {
public:
    explicit ZImage(const zdom2::shared_ptr<zdom2::ZImage>& document);
    // The mask's size, or the picture's, times the image scales.
    Rectangle GetBounds() const override;
    bool IsFlipped() const override { return isFlipped; }
    bool IsInitiallyVisible() const override { return !isPlaceholder; }
};

class ZSwfGraphics : public ZObject, public MediaAsset, public PossiblyPlaceholder, public SwfGraphics {
public:
    explicit ZSwfGraphics(const zdom2::shared_ptr<zdom2::ZSwfGraphics>& document);
    // The mask's size unscaled, or the picture's times the image scales.
    Rectangle GetBounds() const override;
    bool IsFlipped() const override { return isFlipped; }
    bool IsInitiallyVisible() const override { return !isPlaceholder; }
};

class ZPdf : public ZObject, public MediaAsset, public Pdf, public PossiblyPlaceholder {
public:
    explicit ZPdf(const zdom2::shared_ptr<zdom2::ZPdf>& document);
    // As an image's.
    Rectangle GetBounds() const override;
    bool IsFlipped() const override { return isFlipped; }
    bool IsInitiallyVisible() const override { return !isPlaceholder; }
};

class ZVideo : public ZObject, public HasVideoType, public MediaAsset {
public:
    explicit ZVideo(const zdom2::shared_ptr<zdom2::ZVideo>& document);
    // 480 x 270 for a "video", 320 x 240 for every other type.
    Rectangle GetBounds() const override;
};

class ZPlaceholder : public ZObject, public HasBorder, public Rectangular {
public:
    explicit ZPlaceholder(const zdom2::shared_ptr<zdom2::ZPlaceholder>& document);
    ZPlaceholder(const zdom2::shared_ptr<zdom2::ZPlaceholder>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
};

class ZLine : public ZObject, public CurvedLineWithThickness, public HasFill, public Connector {
public:
    explicit ZLine(const zdom2::shared_ptr<zdom2::ZLine>& document);
    ZLine(const zdom2::shared_ptr<zdom2::ZLine>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return {}; }
    bool IsInitiallyVisible() const override { return !degenerateInvisible; }
};

class ZArrow : public ZObject, public CurvedLineWithThickness, public HasBorder, public HasFill, public Connector {
public:
    explicit ZArrow(const zdom2::shared_ptr<zdom2::ZArrow>& document);
    ZArrow(const zdom2::shared_ptr<zdom2::ZArrow>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return {}; }
    bool IsInitiallyVisible() const override { return !degenerateInvisible; }
};

class ZMarker : public ZObject, public HasFill, public HasPoints, public HasThickness {
public:
    explicit ZMarker(const zdom2::shared_ptr<zdom2::ZMarker>& document);
    ZMarker(const zdom2::shared_ptr<zdom2::ZMarker>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return {}; }
};

class ZPencil : public ZObject, public HasFill, public HasPoints, public HasThickness {
public:
    explicit ZPencil(const zdom2::shared_ptr<zdom2::ZPencil>& document);
    ZPencil(const zdom2::shared_ptr<zdom2::ZPencil>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return {}; }
};

class ZText : public ZObject, public HasFont, public HasText, public PossiblyPlaceholder {
public:
    explicit ZText(const zdom2::shared_ptr<zdom2::ZText>& document);
    ZText(const zdom2::shared_ptr<zdom2::ZText>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return {}; }
    bool IsInitiallyVisible() const override { return !isPlaceholder; }
};

}  // namespace zavra::viewer
