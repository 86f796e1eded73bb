#pragma once
// The document's logo as a scene entity (kind 1): the asset that shows it
// and its style classes. It has no place on the canvas: its bounds are
// empty and its transform the identity, and its view lays it out over the
// viewport and supplies the bounds that are drawn. The presentation context
// makes and owns it when the document has a logo; it is in neither the
// scene's store nor its index.
//
// Threads: the frame thread only. A getter the model refuses throws out of
// the constructor.

#include "viewer/scene/MediaAsset.h"
#include "viewer/scene/SceneEntity.h"
#include "viewer/scene/ZObject.h"
#include "zdom2/runtime/SharedPtr.h"

namespace zdom2 {
class Logo;
}

namespace zavra::viewer {

class Logo : public SceneEntity, public MediaAsset, public Styled {
public:
    explicit Logo(const zdom2::shared_ptr<zdom2::Logo>& document);

    // {0, 0, 0, 0}.
    Rectangle GetBounds() const override { return Rectangle(); }
    Transformed* GetTransformed() override { return nullptr; }
    const Transformed* GetTransformed() const override { return nullptr; }
};

}  // namespace zavra::viewer
