#include "entities/XVGEntityLocal.h"

#include "foundation/Log.h"

namespace zavra::render {

XVGEntityLocal::XVGEntityLocal(SceneLocal* scene) : XVGEntity(scene) {}

void XVGEntityLocal::SetSize(const Vector2<float>& size)
{
    size_ = size;
    UpdateBounds();
}

void XVGEntityLocal::SetClipRect(const Rectangle& clip)
{
    if (clip.width != 0.0 && clip.height != 0.0)
        Log(kLogWarn, "zavra_log:render", "XVGEntityLocal::SetClipRect: converted SWF content cannot be clipped");
}

void XVGEntityLocal::Load(const Path& path, const LoadParams& params)
{
    path_ = path;
    params_ = params;
    Log(kLogWarn, "zavra_log:render", "XVGEntityLocal::Load: SWF conversion is not available");
}

BoundingBox<float> XVGEntityLocal::GetLocalBounds()
{
    return {{-size_.x / 2, -size_.y / 2}, {size_.x / 2, size_.y / 2}};
}

void XVGEntityLocal::Update(const ViewDef& /*view*/) {}

}  // namespace zavra::render
