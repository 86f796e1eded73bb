#pragma once
// Unpacking zip archives (stored and deflated entries) under a folder.

#include "foundation/Path.h"

namespace zavra {

// Writes every entry of the archive under the destination folder, creating
// the folders that entries name. True when the archive had entries and all
// of them were written; an archive without entries yields false.
//
// An entry whose name is absolute or climbs out of the destination ("../x",
// "a/../../x") makes the whole archive refused before anything is written.
// Each file is written under a temporary name and moved into place, so a
// corrupt entry never leaves a half-written file; entries written before a
// failing one stay on disk.
bool ExtractZipArchive(const Path& archive, const Path& destination);

}  // namespace zavra
