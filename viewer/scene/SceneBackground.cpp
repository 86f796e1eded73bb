/*
 * Builds the scene's background from a live document background: style classes, fill and layer
 * mode are read in the initializer list, then the constructor body walks the document's layers.
 * MakeLayer picks the viewer class by the document layer's tag, and MakeLayerOf checks the
 * document class before constructing it. A null result is skipped silently and an exception is
 * logged; either way the loop goes on to the next layer.
 */
#include "viewer/scene/SceneBackground.h"

#include <exception>
#include <stdexcept>

#include "foundation/Log.h"
#include "zdom2/session/SchemaEnumerations.h"
#include "zdom2/types/ArrayBackgroundLayer.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/BackgroundImage.h"
#include "zdom2/types/BackgroundLayer.h"
#include "zdom2/types/BackgroundSwfGraphics.h"
#include "zdom2/types/CalculatedStyleBlock.h"

namespace zavra::viewer {

namespace {

// The document codes run opposite to the LayerMode values: code 1 becomes 3, 2 stays 2 and 3
// becomes 1, so a code must not be cast to the enum. Any other code gives 0.
int LayerModeOf(const zdom2::BackgroundLayerType& type) {
    switch (type.GetCode()) {
        case 1:  // "all-layers-full-alpha"
            return SceneBackground::kAllLayersFullAlpha;
        case 2:  // "fade-between-transparent-layers"
            return SceneBackground::kFadeBetweenTransparentLayers;
        case 3:  // "opaque"
            return SceneBackground::kOpaque;
        default:
            return SceneBackground::kUnknownLayerMode;
    }
}

// The layer of the document layer's kind; null for the generic kind, which
// the viewer does not draw. A document class that does not match its tag is
// a model fault, refused like a value the model cannot give.
template <class Layer, class Document>
std::unique_ptr<BackgroundLayer> MakeLayerOf(const zdom2::shared_ptr<zdom2::BackgroundLayer>& document) {
    auto* typed = dynamic_cast<Document*>(document.get());
    if (typed == nullptr) throw std::runtime_error("its document class does not match its kind");
    return std::make_unique<Layer>(zdom2::shared_ptr<Document>(document, typed));
}

std::unique_ptr<BackgroundLayer> MakeLayer(const zdom2::shared_ptr<zdom2::BackgroundLayer>& document) {
    switch (document->GetTag()) {
        case zdom2::BackgroundLayerTag::BackgroundImage:
            return MakeLayerOf<BackgroundImage, zdom2::BackgroundImage>(document);
        case zdom2::BackgroundLayerTag::BackgroundSwfGraphics:
            return MakeLayerOf<BackgroundSwfGraphics, zdom2::BackgroundSwfGraphics>(document);
        default:
            return nullptr;
    }
}

}  // namespace

SceneBackground::SceneBackground() : fill(zdom2::CalculatedStyleBlock()) {}

SceneBackground::SceneBackground(const zdom2::shared_ptr<zdom2::Background>& document)
    : styleClasses(Styled(*document).styleClasses),
      fill(*document->GetCalculatedStyle()),
      layerMode(LayerModeOf(document->GetLayerType())) {
    const zdom2::shared_ptr<zdom2::ArrayBackgroundLayer> documentLayers = document->GetMutableLayers();
    const uint64_t count = documentLayers->Size();
    layers.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        try {
            // Fetching the document layer is inside the try as well, so a refusal there costs one
            // layer and not the whole background. An exception from the reads before the loop
            // leaves the constructor.
            std::unique_ptr<BackgroundLayer> layer = MakeLayer(documentLayers->GetMutable(i));
            if (layer != nullptr) layers.push_back(std::move(layer));
        } catch (const std::exception& e) {
            Log(kLogError, kLogTagCore,
                StringFormat("SceneBackground::SceneBackground: background layer %d left out: %s", static_cast<int>(i),
                             e.what()));
        }
    }
}

// The standard does not fix the order in which a vector destroys its elements, so they are popped
// from the back one by one.
SceneBackground::~SceneBackground() {
    while (!layers.empty()) layers.pop_back();
}

}  // namespace zavra::viewer
