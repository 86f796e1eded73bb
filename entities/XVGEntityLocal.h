#pragma once
// Interim converted-SWF entity: keeps its size, clip and the last load
// request and has the entity's bounds. This build has no SWF converter, so
// nothing is loaded and no child entities are made.
#include "render/scene/XVGEntity.h"

namespace zavra::render {

class XVGEntityLocal final : public XVGEntity {
public:
    explicit XVGEntityLocal(SceneLocal* scene);

    void SetSize(const Vector2<float>& size) override;
    // Converted content cannot be clipped; a real clip is reported.
    void SetClipRect(const Rectangle& clip) override;
    void Load(const Path& path, const LoadParams& params) override;
    BoundingBox<float> GetLocalBounds() override;
    void Invalidate() override { UpdateBounds(); }

    // The per-view step; nothing to prepare without a converter.
    void Update(const ViewDef& view);

    Vector2<float> GetSize() const { return size_; }
    const Path& GetLoadedPath() const { return path_; }
    const LoadParams& GetLoadParams() const { return params_; }

private:
    Vector2<float> size_;
    Path path_;
    LoadParams params_{};
};

}  // namespace zavra::render
