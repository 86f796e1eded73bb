#include "text/LineBreaker.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "text/LineBreakData.h"
#include "text/UtfConversion.h"

namespace zavra::text {

namespace {

// The example pair table of UAX #14 for Unicode 6.2, one row per class before
// a position, one column per class after it, both in LineBreakClass order:
// '_' direct break, '%' indirect break, '#' combining indirect, '@' combining
// prohibited, '^' prohibited.
//                                         OP CL CP QU GL NS EX SY IS PR PO NU AL HL ID IN HY BA BB B2 ZW CM WJ H2 H3 JL JV JT RI
constexpr std::array<std::string_view, kBreakTableClassCount> kPairRows = {
    "^^^^^^^^^^^^^^^^^^^^^@^^^^^^^",  // OP
    "_^^%%^^^^%%_____%%__^#^______",  // CL
    "_^^%%^^^^%%%%%__%%__^#^______",  // CP
    "^^^%%%^^^%%%%%%%%%%%^#^%%%%%%",  // QU
    "%^^%%%^^^%%%%%%%%%%%^#^%%%%%%",  // GL
    "_^^%%%^^^_______%%__^#^______",  // NS
    "_^^%%%^^^_______%%__^#^______",  // EX
    "_^^%%%^^^__%____%%__^#^______",  // SY
    "_^^%%%^^^__%%%__%%__^#^______",  // IS
    "%^^%%%^^^__%%%%_%%__^#^%%%%%_",  // PR
    "%^^%%%^^^__%%%__%%__^#^______",  // PO
    "%^^%%%^^^%%%%%_%%%__^#^______",  // NU
    "%^^%%%^^^__%%%_%%%__^#^______",  // AL
    "%^^%%%^^^__%%%_%%%__^#^______",  // HL
    "_^^%%%^^^_%____%%%__^#^______",  // ID
    "_^^%%%^^^______%%%__^#^______",  // IN
    "_^^%_%^^^__%____%%__^#^______",  // HY
    "_^^%_%^^^_______%%__^#^______",  // BA
    "%^^%%%^^^%%%%%%%%%%%^#^%%%%%%",  // BB
    "_^^%%%^^^_______%%_^^#^______",  // B2
    "____________________^________",  // ZW
    "%^^%%%^^^__%%%_%%%__^#^______",  // CM
    "%^^%%%^^^%%%%%%%%%%%^#^%%%%%%",  // WJ
    "_^^%%%^^^_%____%%%__^#^___%%_",  // H2
    "_^^%%%^^^_%____%%%__^#^____%_",  // H3
    "_^^%%%^^^_%____%%%__^#^%%%%__",  // JL
    "_^^%%%^^^_%____%%%__^#^___%%_",  // JV
    "_^^%%%^^^_%____%%%__^#^____%_",  // JT
    "_^^%%%^^^_______%%__^#^_____%",  // RI
};

constexpr PairBreak FromSymbol(char symbol) {
    switch (symbol) {
    case '_':
        return kPairDirect;
    case '%':
        return kPairIndirect;
    case '#':
        return kPairCombiningIndirect;
    case '@':
        return kPairCombiningProhibited;
    default:
        return kPairProhibited;
    }
}

using PairTable = std::array<std::array<PairBreak, kBreakTableClassCount>, kBreakTableClassCount>;

// The pair table decoded once, at compile time.
constexpr PairTable DecodePairRows() {
    PairTable table{};
    for (size_t before = 0; before < table.size(); ++before) {
        for (size_t after = 0; after < table[before].size(); ++after) {
            table[before][after] = FromSymbol(kPairRows[before][after]);
        }
    }
    return table;
}

constexpr PairTable kPairTable = DecodePairRows();

bool IsNewline(int32_t cls) { return cls >= kBreakLineFeed && cls <= kBreakNextLine; }

bool IsOutsideTable(int32_t cls) { return cls < 0 || cls >= kBreakTableClassCount; }

int32_t LookUpLineBreakClass(int32_t codePoint) {
    const int32_t* begin = kLineBreakRangeEnds;
    const int32_t* end = kLineBreakRangeEnds + kLineBreakRangeCount;
    const int32_t* range = std::lower_bound(begin, end, codePoint);
    if (codePoint < 0 || range == end) {
        return kBreakAL;
    }
    return kLineBreakRangeClasses[range - begin];
}

// Most text is Latin: the first 256 code points are read from a table made
// from the ranges at first use instead of being searched for.
constexpr int32_t kDirectClassCount = 256;

const std::array<int32_t, kDirectClassCount>& DirectClasses() {
    static const std::array<int32_t, kDirectClassCount> classes = [] {
        std::array<int32_t, kDirectClassCount> table{};
        for (int32_t c = 0; c < kDirectClassCount; ++c) {
            table[size_t(c)] = LookUpLineBreakClass(c);
        }
        return table;
    }();
    return classes;
}

}  // namespace

int32_t GetLineBreakClass(int32_t codePoint) {
    if (codePoint >= 0 && codePoint < kDirectClassCount) {
        return DirectClasses()[size_t(codePoint)];
    }
    return LookUpLineBreakClass(codePoint);
}

PairBreak GetPairBreak(int32_t before, int32_t after) {
    if (IsOutsideTable(before) || IsOutsideTable(after)) {
        return kPairProhibited;
    }
    return kPairTable[size_t(before)][size_t(after)];
}

namespace {

// Calls mark(p, mandatory) for each break opportunity before character p of
// a non-empty text, in increasing order, the end of the text last.
template <typename Mark>
void ForEachBreakOpportunity(const std::u32string& text, Mark&& mark) {
    const size_t n = text.size();
    // A space never becomes the class before a position: the pair table sees
    // the classes on both sides of a run of spaces, and indirect breaks ask
    // whether the run was there.
    // Mostly Latin text, one lookup per character: the direct table is
    // fetched once, and the pair table is read in place.
    const std::array<int32_t, kDirectClassCount>& direct = DirectClasses();
    const auto classOf = [&direct](char32_t c) {
        return c < char32_t(kDirectClassCount) ? direct[c] : LookUpLineBreakClass(int32_t(c));
    };
    int32_t before = classOf(text[0]);
    if (IsOutsideTable(before)) {
        before = kBreakWJ;
    }
    int32_t previous = classOf(text[0]);
    for (size_t i = 1; i < n; ++i) {
        const int32_t cur = classOf(text[i]);
        if (IsNewline(cur)) {
            mark(i, true);
        } else if (!IsOutsideTable(cur)) {
            // `before` is never outside the table here.
            const PairBreak pair = kPairTable[size_t(before)][size_t(cur)];
            if (pair == kPairDirect || (pair == kPairIndirect && previous == kBreakSpace)) {
                mark(i, false);
            }
            before = cur;
        }
        previous = cur;
    }
    mark(n, true);
}

}  // namespace

std::vector<int32_t> ComputeBreakOpportunities(const std::u32string& text) {
    std::vector<int32_t> breaks;
    if (text.empty()) {
        return breaks;
    }
    breaks.reserve(text.size() / 4 + 1);
    ForEachBreakOpportunity(text, [&breaks](size_t p, bool mandatory) {
        breaks.push_back(mandatory ? -int32_t(p) : int32_t(p));
    });
    return breaks;
}

void MarkBreakOpportunities(const std::u32string& text, std::vector<uint8_t>& breakBefore) {
    breakBefore.assign(text.size() + 1, 0);
    if (text.empty()) {
        return;
    }
    uint8_t* const flags = breakBefore.data();
    ForEachBreakOpportunity(text, [flags](size_t p, bool mandatory) { flags[p] = mandatory ? 2 : 1; });
}

std::vector<int32_t> ComputeBreakOpportunities(const std::string& utf8) {
    return ComputeBreakOpportunities(Utf8ToUtf32(utf8));
}

}  // namespace zavra::text
