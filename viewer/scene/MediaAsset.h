#pragma once
// The records that locate and place media content: the asset reference (the
// four strings by which the asset manager finds, downloads and rewrites an
// asset), the placeholder flag, and the transformed-image geometry of
// images, SWF graphics and PDF pages. Scene objects of the media kinds
// carry them (ZMediaObjects.h), and so do the background layers, the logo
// and the sound manager's sounds.
//
// Each is read once from its document view; an absent optional value is not
// an error (strings become empty, mask and SWF bounds stay absent). A getter
// that fails throws the document model's exception.

#include <optional>
#include <string>

#include "foundation/Rectangle.h"

namespace zdom2 {
class IMediaAsset;
class IPdf;
class IPossiblyPlaceholder;
class ISwfGraphics;
class ITransformedImage;
}  // namespace zdom2

namespace zavra::viewer {

struct MediaAsset {
    MediaAsset() = default;
    explicit MediaAsset(const zdom2::IMediaAsset& document);
    std::string onlineAssetId;
    std::string onlineAssetUrl;
    std::string offlineAssetId;
    std::string assetSourceFilename;
};

struct PossiblyPlaceholder {
    explicit PossiblyPlaceholder(const zdom2::IPossiblyPlaceholder& document);
    bool isPlaceholder;
};

// The image geometry: the picture's size, its scales, whether it is
// mirrored along x, and the part of it that shows (only the mask's size
// enters the bounds, not its position).
struct TransformedImage {
    explicit TransformedImage(const zdom2::ITransformedImage& document);
    double width;
    double height;
    double imageScaleX;
    double imageScaleY;
    bool isFlipped;
    std::optional<Rectangle> mask;
};

struct Image : TransformedImage {
    explicit Image(const zdom2::ITransformedImage& document) : TransformedImage(document) {}
};

struct SwfGraphics : TransformedImage {
    explicit SwfGraphics(const zdom2::ISwfGraphics& document);
    std::optional<double> swfBoundsLeft;
    std::optional<double> swfBoundsTop;
};

struct Pdf : TransformedImage {
    explicit Pdf(const zdom2::IPdf& document);
    bool transparent;
    double pdfBoundsLeft;
    double pdfBoundsTop;
    int pageNumber;
};

}  // namespace zavra::viewer
