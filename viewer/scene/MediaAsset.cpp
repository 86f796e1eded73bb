/*
 * Copies media values out of document views into plain records. The reading happens in the
 * initializer lists, so a getter that throws leaves no half-filled record behind. The SWF and PDF
 * records pass their view to TransformedImage first and then add their own fields.
 */
#include "viewer/scene/MediaAsset.h"

#include <utility>

#include "zdom2/types/IMediaAsset.h"
#include "zdom2/types/IPdf.h"
#include "zdom2/types/IPossiblyPlaceholder.h"
#include "zdom2/types/ISwfGraphics.h"
#include "zdom2/types/ITransformedImage.h"

namespace zavra::viewer {

namespace {

// The optional fields are read as plain values, without a view over each.
std::string ValueOrEmpty(std::optional<std::string> value) { return value ? std::move(*value) : std::string(); }

}  // namespace

// An absent string and a present but empty one look the same afterwards.
MediaAsset::MediaAsset(const zdom2::IMediaAsset& document)
    : onlineAssetId(ValueOrEmpty(document.GetOnlineAssetIdOptional())),
      onlineAssetUrl(ValueOrEmpty(document.GetOnlineAssetUrlOptional())),
      offlineAssetId(ValueOrEmpty(document.GetOfflineAssetIdOptional())),
      assetSourceFilename(ValueOrEmpty(document.GetAssetSourceFilenameOptional())) {}

PossiblyPlaceholder::PossiblyPlaceholder(const zdom2::IPossiblyPlaceholder& document)
    : isPlaceholder(document.GetIsPlaceholder()) {}

TransformedImage::TransformedImage(const zdom2::ITransformedImage& document)
    : width(document.GetWidth()),
      height(document.GetHeight()),
      imageScaleX(document.GetImageScaleX()),
      imageScaleY(document.GetImageScaleY()),
      isFlipped(document.GetIsFlipped()),
      mask(document.GetMaskOptional()) {}

// Each edge stays optional on its own, so an absent one can be told from an edge at 0.
SwfGraphics::SwfGraphics(const zdom2::ISwfGraphics& document)
    : TransformedImage(document),
      swfBoundsLeft(document.GetSwfBoundsLeftOptional()),
      swfBoundsTop(document.GetSwfBoundsTopOptional()) {}

// Unlike the SWF edges, these are plain numbers with no absent state.
Pdf::Pdf(const zdom2::IPdf& document)
    : TransformedImage(document),
      transparent(document.GetTransparent()),
      pdfBoundsLeft(document.GetPdfBoundsLeft()),
      pdfBoundsTop(document.GetPdfBoundsTop()),
      pageNumber(document.GetPageNumber()) {}

}  // namespace zavra::viewer
