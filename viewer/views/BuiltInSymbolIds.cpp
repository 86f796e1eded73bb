#include "viewer/views/BuiltInSymbolIds.h"

#include <algorithm>
#include <array>

#include "viewer/scene/MediaAsset.h"

namespace zavra::viewer {

namespace {

// The symbol library's ids as it was published, in its two ascending runs.
// Only the ids known to this build are listed. An id missing here is still
// served: its file is looked for, and downloaded when absent, in the
// package's own "swf" folder instead of the shared "symbols" folder.
constexpr std::array<uint32_t, 6> kFirstRun = {
    112094864u, 112094865u, 112094867u, 112094868u, 112094869u, 112094870u,
};
constexpr std::array<uint32_t, 6> kSecondRun = {
    2545385065u, 2545385074u, 2545385077u, 2545385092u, 2545385104u, 2545385113u,
};

std::vector<uint32_t> BuildTable() {
    std::vector<uint32_t> table;
    table.reserve(kFirstRun.size() + kSecondRun.size());
    table.insert(table.end(), kFirstRun.begin(), kFirstRun.end());
    table.insert(table.end(), kSecondRun.begin(), kSecondRun.end());
    std::sort(table.begin(), table.end());
    return table;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

const std::vector<uint32_t>& GetBuiltInSymbolIds() {
    // A function-local static: built once, thread-safely, destroyed at exit.
    static const std::vector<uint32_t> table = BuildTable();
    return table;
}

uint32_t ReadSymbolId(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > UINT32_MAX) {
            return 0;
        }
    }
    return any ? static_cast<uint32_t>(value) : 0;
}

bool IsBuiltInSymbol(const std::vector<uint32_t>& table, const MediaAsset& asset) {
    const uint32_t id = ReadSymbolId(asset.onlineAssetId);
    const auto found = std::lower_bound(table.begin(), table.end(), id);
    return found != table.end() && *found == id;
}

}  // namespace zavra::viewer
