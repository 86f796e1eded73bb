#pragma once

// The patch of the whole document: the result of every patch callback of
// the model. A change anywhere below the root is lifted level by level into
// one; at the root it carries the change as a generic patch (a record-field
// patch naming "zavra" for the root's own extension fields). The session
// of this program builds the callbacks but never calls them, so no patch is
// made while it runs.

#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypePatch.h"

namespace zdom2 {

class ZavraPatch {
public:
    // Throws std::invalid_argument for a null patch.
    explicit ZavraPatch(const XTypePatchPtr& patch);
    virtual ~ZavraPatch() = default;

    // The change, shared with whoever made it.
    const XTypePatchPtr patch;
};

// The root's patch makers, which the session gives the root's field
// context: both hand the patch they get back unchanged (the generic one
// carried by a new ZavraPatch) and ignore the zdomId and the time.
CreatePatch<shared_ptr<ZavraPatch>> RootPatchMakers();

} // namespace zdom2
