/*
 * Fills the asset and style bases from one non-null document object.
 */
#include "viewer/scene/Logo.h"

#include "zdom2/types/Logo.h"

namespace zavra::viewer {

Logo::Logo(const zdom2::shared_ptr<zdom2::Logo>& document)
    : SceneEntity(kLogo), MediaAsset(*document), Styled(*document) {}

}  // namespace zavra::viewer
