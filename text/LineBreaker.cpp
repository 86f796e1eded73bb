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

bool IsNewline(int32_t cls) { return cls >= kBreakLineFeed && cls <= kBreakNextLine; }

bool IsOutsideTable(int32_t cls) { return cls < 0 || cls >= kBreakTableClassCount; }

}  // namespace

int32_t GetLineBreakClass(int32_t codePoint) {
    const int32_t* begin = kLineBreakRangeEnds;
    const int32_t* end = kLineBreakRangeEnds + kLineBreakRangeCount;
    const int32_t* range = std::lower_bound(begin, end, codePoint);
    if (codePoint < 0 || range == end) {
        return kBreakAL;
    }
    return kLineBreakRangeClasses[range - begin];
}

PairBreak GetPairBreak(int32_t before, int32_t after) {
    if (IsOutsideTable(before) || IsOutsideTable(after)) {
        return kPairProhibited;
    }
    return FromSymbol(kPairRows[size_t(before)][size_t(after)]);
}

std::vector<int32_t> ComputeBreakOpportunities(const std::u32string& text) {
    std::vector<int32_t> breaks;
    const size_t n = text.size();
    if (n == 0) {
        return breaks;
    }
    // A space never becomes the class before a position: the pair table sees
    // the classes on both sides of a run of spaces, and indirect breaks ask
    // whether the run was there.
    int32_t before = GetLineBreakClass(int32_t(text[0]));
    if (IsOutsideTable(before)) {
        before = kBreakWJ;
    }
    int32_t previous = GetLineBreakClass(int32_t(text[0]));
    for (size_t i = 1; i < n; ++i) {
        const int32_t cur = GetLineBreakClass(int32_t(text[i]));
        if (IsNewline(cur)) {
            breaks.push_back(-int32_t(i));
        } else if (!IsOutsideTable(cur)) {
            const PairBreak pair = GetPairBreak(before, cur);
            if (pair == kPairDirect || (pair == kPairIndirect && previous == kBreakSpace)) {
                breaks.push_back(int32_t(i));
            }
            before = cur;
        }
        previous = cur;
    }
    breaks.push_back(-int32_t(n));
    return breaks;
}

std::vector<int32_t> ComputeBreakOpportunities(const std::string& utf8) {
    return ComputeBreakOpportunities(Utf8ToUtf32(utf8));
}

}  // namespace zavra::text
