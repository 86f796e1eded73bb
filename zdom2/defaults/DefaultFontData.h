#pragma once

// The default data of the font types and of the sound: each factory takes
// exactly the type's mandatory fields and gives every other field its
// default ("default" family and class names, style and weight "normal",
// sounds without media and of length 0). The XML reader and the copies
// with new ids start these values here.
//
// Every call builds new field sets and values (none has phantom fields);
// the objects carry the no-op change hook. Plain functions with no state.
// They check nothing: an empty source or name is kept as it is; they fail
// only by exhausting memory, or with std::invalid_argument for a null face
// array.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/ArrayFontFaceData.h"
#include "zdom2/types/FontClassData.h"
#include "zdom2/types/FontFaceData.h"
#include "zdom2/types/FontFamilyData.h"
#include "zdom2/types/SoundData.h"

#include <string>

namespace zdom2 {

// A "fontFamily" named "default" over the faces' own generic array
// (shared: faces added later through fontFaces are the family's too).
shared_ptr<FontFamilyData> CreateDefaultFontFamilyData(const shared_ptr<ArrayFontFaceData>& fontFaces);

// A "fontFace" with the given source, style and weight "normal".
shared_ptr<FontFaceData> CreateDefaultFontFaceData(const std::string& fontSrc);

// A "fontClass" with the given name, family "default", style and weight
// "normal".
shared_ptr<FontClassData> CreateDefaultFontClassData(const std::string& name);

// A "sound" with no asset, type or ids, and media length 0.
shared_ptr<SoundData> CreateDefaultSoundData();

} // namespace zdom2
