/*
 * Checks a generic value's tag before downcasting it to an optional.
 */
#include "zdom2/types/DataMaybe.h"

namespace zdom2::DataHelper {

const XMaybeData& CheckXMaybe(const XTypeData& value)
{
    if (value.AsXType()->GetTag() != XTypeTag::MAYBE)
        throw std::runtime_error("DataHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE");
    // The static_cast itself checks nothing; the result lives only as long as value.
    return static_cast<const XMaybeData&>(value);
}

} // namespace zdom2::DataHelper
