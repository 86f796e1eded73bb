#pragma once
// The view of converted SWF content: a SWF graphics object, a PDF page (the
// package delivers each page as a SWF file) or a background SWF layer. It
// attaches an empty converted-SWF entity, asks the asset manager for the
// file (the page of a PDF object, the movie otherwise) when it is told to
// load, and hands the file to the entity, which converts it on the job
// system and shows it.
//
// Threads: the frame thread only; the asset manager answers there.
// Failures: a failed request leaves the entity empty (the asset manager logs
// why). A view destroyed before its answer is never called back.

#include <memory>

#include "foundation/Rectangle.h"
#include "render/scene/XVGEntity.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/views/EntityView.h"

namespace zavra::render {
class Scene;
}

namespace zavra::viewer {

class BackgroundSwfGraphics;
struct MediaAsset;
struct TransformedImage;
class ZPdf;
class ZSwfGraphics;

class SwfView : public TypedEntityView<render::XVGEntity> {
public:
    SwfView(std::shared_ptr<render::Scene> scene, ZSwfGraphics& graphics);
    SwfView(std::shared_ptr<render::Scene> scene, ZPdf& page);
    SwfView(std::shared_ptr<render::Scene> scene, BackgroundSwfGraphics& layer);

    // The display rectangle (as an image's).
    Rectangle GetLocalBounds() const override;
    // Places the content and asks for the file; the answer may come during
    // the call.
    void Load(AssetManager& assets) override;
    bool HasAssets() const override { return true; }

    render::XVGEntity* GetXVGEntity() const { return GetTypedRenderEntity(); }
    bool IsPdf() const { return isPdf_; }
    // What the entity is given with the file: the visible content's size
    // and top-left corner, and whether it is a still page.
    const render::LiveSWFSettings& GetContentSettings() const { return settings_; }

private:
    SwfView(std::shared_ptr<render::Scene> scene, SceneEntity& entity, const MediaAsset& asset,
            const TransformedImage& geometry);
    void OnFile(const AssetInfo& info, bool ok);

    std::shared_ptr<render::Scene> scene_;
    const MediaAsset& asset_;
    const TransformedImage& geometry_;
    Rectangle displayRect_;
    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    bool isPdf_ = false;
    int pageNumber_ = 0;
    render::LiveSWFSettings settings_;
    AssetRequest request_;
};

// Whether a file name's extension (the text after its last ".", when no "/"
// follows it) is exactly "pdf".
bool HasPdfExtension(const std::string& fileName);

}  // namespace zavra::viewer
