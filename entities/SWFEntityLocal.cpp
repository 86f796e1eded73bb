#include "entities/SWFEntityLocal.h"

namespace zavra::render {

SWFEntityLocal::SWFEntityLocal(SceneLocal* scene) : SWFEntity(scene) {}

void SWFEntityLocal::SetSize(float width, float height)
{
    size_ = {width, height};
    UpdateBounds();
}

BoundingBox<float> SWFEntityLocal::GetLocalBounds()
{
    return {{-size_.x / 2, -size_.y / 2}, {size_.x / 2, size_.y / 2}};
}

void SWFEntityLocal::Update(int32_t /*frameWidth*/, int32_t /*frameHeight*/, const ViewDef& /*view*/)
{
    snapshot_ = true;
}

}  // namespace zavra::render
