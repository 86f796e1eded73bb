/*
 * Wraps a change as a document-level patch and supplies the two makers with which the root ends
 * the lifting of patches.
 */
#include "zdom2/runtime/ZavraPatch.h"

#include <stdexcept>

namespace zdom2 {

ZavraPatch::ZavraPatch(const XTypePatchPtr& patch) : patch(patch)
{
    if (!patch)
        throw std::invalid_argument("ZavraPatch: null patch");
}

namespace {

shared_ptr<ZavraPatch> SameTypedPatch(int, Time, shared_ptr<ZavraPatch> patch)
{
    return patch;
}

shared_ptr<ZavraPatch> SameGenericPatch(int, Time, shared_ptr<const XTypePatch> patch)
{
    // A null generic patch throws here, by the constructor's check.
    return zdom2::make_shared<ZavraPatch>(patch);
}

} // namespace

CreatePatch<shared_ptr<ZavraPatch>> RootPatchMakers()
{
    return {&SameTypedPatch, &SameGenericPatch};
}

} // namespace zdom2
