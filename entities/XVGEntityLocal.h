#pragma once
// The converted-SWF entity (kind 8): a SWF graphic drawn from its converted
// vector content. Load converts the file on the job system (queue 1); the
// result becomes child entities through XVGEntityFactory, or one live SWF
// entity when the file holds what the conversion does not support or the
// graphic is clipped. The children are rendered once into a 256 x 256 PNG
// in the cache (shared by every entity of the same SWF, kept for later
// runs) that an image child shows while the content is smaller than the
// picture on screen. The entity itself draws nothing.
//
// Frame thread only (the conversion runs on the job worker). The scene owns
// the children and the image child; this entity keeps pointers, and its
// destruction cancels the pending conversion and picture render. Failures
// are logged: a failed conversion leaves no children.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/BoundingBox.h"
#include "render/scene/XVGEntity.h"

namespace zavra::xvg {
struct XVGContent;
struct XVGLoaderJobResult;
}  // namespace zavra::xvg

namespace zavra::render {

class ImageEntity;
struct ViewDef;

class XVGEntityLocal final : public XVGEntity {
public:
    explicit XVGEntityLocal(SceneLocal* scene);
    ~XVGEntityLocal() override;

    void SetAlpha(float alpha) override;
    BoundingBox<float> GetLocalBounds() override { return localBounds_; }
    void Invalidate() override {}
    void SetDepth(uint64_t depth) override;
    void SetOrigin(float x, float y) override;
    void SetSwfClipRect(const Rectangle& clip) override { swfClipRect_ = clip; }
    void Load(const Path& swf, const LiveSWFSettings& settings) override;

    // Per drawn frame: chooses between the vector children and the cached
    // picture; the switch happens at the end of the frame.
    void Update(const ViewDef& view);
    // Copies the SWF through the file system, then loads it.
    void CopySwfFileAsync();

    // The cache picture of a SWF: <folder>/xvg_3/<base name>.png under the
    // cache root.
    static Path GetBitmapPath(const Path& swf);

    const std::vector<Entity*>& GetChildren() const { return children_; }
    ImageEntity* GetBitmapChild() const { return bitmapChild_; }
    bool IsBitmapReady() const { return bitmapReady_; }
    bool IsShowingBitmap() const { return showingBitmap_; }
    bool IsSupported() const { return supported_; }
    int32_t GetJobId() const { return jobId_; }
    uint64_t GetBitmapRequestId() const { return bitmapRequestId_; }

private:
    void LoadSwf();
    void OnLoaded(xvg::XVGLoaderJobResult result);
    void BuildChildren(xvg::XVGContent& content);
    void PrepareBitmap();
    void AttachBitmap(const Path& path);
    // Translation by -origin, then the entity's transform.
    Matrix4 ContentTransform() const;

    BoundingBox<float> localBounds_;
    Rectangle swfClipRect_;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    std::vector<Entity*> children_;
    ImageEntity* bitmapChild_ = nullptr;
    bool bitmapReady_ = false;
    bool showingBitmap_ = false;
    Path swfPath_;
    LiveSWFSettings liveSwfSettings_;
    int32_t jobId_ = 0;
    uint64_t bitmapRequestId_ = 0;
    bool supported_ = false;
    // Callbacks that may outlive the entity check this first.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zavra::render
