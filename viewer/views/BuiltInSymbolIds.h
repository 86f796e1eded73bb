#pragma once
// The ids of the symbols that packages share from their "symbols" library
// instead of carrying them among their own SWF files. The asset manager asks
// whether a SWF asset is one of them to know which folder holds its file.
//
// Threads: the table is built once, under a thread-safe one-time
// initialisation, on first use; afterwards it is only read.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zavra::viewer {

struct MediaAsset;

// The built-in symbol ids, sorted ascending, each once.
const std::vector<uint32_t>& GetBuiltInSymbolIds();

// Whether the asset's onlineAssetId names one of the ids of the sorted
// table. The id text is read as an unsigned decimal number: leading white
// space is skipped and reading stops at the first character that is not a
// digit. A text without a number, or one whose number does not fit 32 bits,
// names no symbol.
bool IsBuiltInSymbol(const std::vector<uint32_t>& table, const MediaAsset& asset);

// The number IsBuiltInSymbol reads from an id text; 0 when there is none or
// it does not fit 32 bits.
uint32_t ReadSymbolId(std::string_view text);

}  // namespace zavra::viewer
