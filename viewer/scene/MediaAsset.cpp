#include "viewer/scene/MediaAsset.h"

#include "zdom2/types/IMaybeDouble.h"
#include "zdom2/types/IMaybeRectangle.h"
#include "zdom2/types/IMaybeString.h"
#include "zdom2/types/IMediaAsset.h"
#include "zdom2/types/IPdf.h"
#include "zdom2/types/IPossiblyPlaceholder.h"
#include "zdom2/types/ISwfGraphics.h"
#include "zdom2/types/ITransformedImage.h"

namespace zavra::viewer {

namespace {

std::string ValueOrEmpty(const zdom2::shared_ptr<zdom2::IMaybeString>& maybe) {
    return maybe->IsJust() ? maybe->FromJust() : std::string();
}

std::optional<double> OptionalOf(const zdom2::shared_ptr<zdom2::IMaybeDouble>& maybe) {
    return maybe->IsJust() ? std::optional<double>(maybe->FromJust()) : std::nullopt;
}

}  // namespace

MediaAsset::MediaAsset(const zdom2::IMediaAsset& document)
    : onlineAssetId(ValueOrEmpty(document.GetOnlineAssetId())),
      onlineAssetUrl(ValueOrEmpty(document.GetOnlineAssetUrl())),
      offlineAssetId(ValueOrEmpty(document.GetOfflineAssetId())),
      assetSourceFilename(ValueOrEmpty(document.GetAssetSourceFilename())) {}

PossiblyPlaceholder::PossiblyPlaceholder(const zdom2::IPossiblyPlaceholder& document)
    : isPlaceholder(document.GetIsPlaceholder()) {}

TransformedImage::TransformedImage(const zdom2::ITransformedImage& document)
    : width(document.GetWidth()),
      height(document.GetHeight()),
      imageScaleX(document.GetImageScaleX()),
      imageScaleY(document.GetImageScaleY()),
      isFlipped(document.GetIsFlipped()) {
    const zdom2::shared_ptr<zdom2::IMaybeRectangle> documentMask = document.GetMask();
    if (documentMask->IsJust()) {
        mask = documentMask->FromJust();
    }
}

SwfGraphics::SwfGraphics(const zdom2::ISwfGraphics& document)
    : TransformedImage(document),
      swfBoundsLeft(OptionalOf(document.GetSwfBoundsLeft())),
      swfBoundsTop(OptionalOf(document.GetSwfBoundsTop())) {}

Pdf::Pdf(const zdom2::IPdf& document)
    : TransformedImage(document),
      transparent(document.GetTransparent()),
      pdfBoundsLeft(document.GetPdfBoundsLeft()),
      pdfBoundsTop(document.GetPdfBoundsTop()),
      pageNumber(document.GetPageNumber()) {}

}  // namespace zavra::viewer
