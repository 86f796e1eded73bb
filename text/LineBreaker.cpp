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

// What the break loop reads per character: a table class (its column in the
// pair table), or one of these.
constexpr int32_t kColumnSpace = kBreakTableClassCount;
constexpr int32_t kColumnNewline = kBreakTableClassCount + 1;
constexpr int32_t kColumnOutside = kBreakTableClassCount + 2;  // takes no part

int32_t ColumnOf(int32_t cls) {
    if (cls == kBreakSpace) {
        return kColumnSpace;
    }
    if (IsNewline(cls)) {
        return kColumnNewline;
    }
    return IsOutsideTable(cls) ? kColumnOutside : cls;
}

// Whether a break is allowed between a table class and the column after it,
// with or without spaces between them: the pair table with its indirect
// breaks resolved, and never before a space. Read without branches.
using BreakTable = std::array<std::array<std::array<uint8_t, 2>, kColumnSpace + 1>, kBreakTableClassCount>;

constexpr BreakTable MakeBreakTable() {
    BreakTable table{};
    for (size_t before = 0; before < table.size(); ++before) {
        for (size_t after = 0; after < size_t(kBreakTableClassCount); ++after) {
            const PairBreak pair = kPairTable[before][after];
            table[before][after][0] = pair == kPairDirect ? 1 : 0;
            table[before][after][1] = pair == kPairDirect || pair == kPairIndirect ? 1 : 0;
        }
    }
    return table;
}

constexpr BreakTable kBreakTable = MakeBreakTable();

const std::array<int32_t, kDirectClassCount>& DirectColumns() {
    static const std::array<int32_t, kDirectClassCount> columns = [] {
        std::array<int32_t, kDirectClassCount> table{};
        for (int32_t c = 0; c < kDirectClassCount; ++c) {
            table[size_t(c)] = ColumnOf(DirectClasses()[size_t(c)]);
        }
        return table;
    }();
    return columns;
}

// Calls mark(p, kind) for every position p of a non-empty text from 1 to its
// length, in order: kind 1 where a break is allowed before character p, 2
// where it is mandatory (before a newline, and at the end), 0 elsewhere.
template <typename Mark>
void ForEachPosition(const std::u32string& text, Mark&& mark) {
    const size_t n = text.size();
    // A space never becomes the class before a position: the pair table sees
    // the classes on both sides of a run of spaces, and indirect breaks ask
    // whether the run was there.
    // Mostly Latin text, one lookup per character: the direct table is
    // fetched once, and letters, punctuation and spaces take one path
    // without branches.
    const std::array<int32_t, kDirectClassCount>& direct = DirectColumns();
    const auto columnOf = [&direct](char32_t c) {
        return c < char32_t(kDirectClassCount) ? direct[c] : ColumnOf(LookUpLineBreakClass(int32_t(c)));
    };
    const int32_t first = columnOf(text[0]);
    int32_t before = first < kBreakTableClassCount ? first : int32_t(kBreakWJ);
    size_t afterSpace = first == kColumnSpace ? 1 : 0;
    for (size_t i = 1; i < n; ++i) {
        const int32_t column = columnOf(text[i]);
        if (column > kColumnSpace) {
            mark(i, column == kColumnNewline ? 2 : 0);
            afterSpace = 0;
            continue;
        }
        mark(i, kBreakTable[size_t(before)][size_t(column)][afterSpace]);
        afterSpace = column == kColumnSpace ? 1 : 0;
        before = column == kColumnSpace ? before : column;
    }
    mark(n, 2);
}

}  // namespace

std::vector<int32_t> ComputeBreakOpportunities(const std::u32string& text) {
    std::vector<int32_t> breaks;
    if (text.empty()) {
        return breaks;
    }
    breaks.reserve(text.size() / 4 + 1);
    ForEachPosition(text, [&breaks](size_t p, uint8_t kind) {
        if (kind != 0) {
            breaks.push_back(kind == 2 ? -int32_t(p) : int32_t(p));
        }
    });
    return breaks;
}

void MarkBreakOpportunities(const std::u32string& text, std::vector<uint8_t>& breakBefore) {
    // Every entry is written: what the vector held before is not cleared.
    breakBefore.resize(text.size() + 1);
    breakBefore[0] = 0;
    if (text.empty()) {
        return;
    }
    uint8_t* const flags = breakBefore.data();
    ForEachPosition(text, [flags](size_t p, uint8_t kind) { flags[p] = kind; });
}

std::vector<int32_t> ComputeBreakOpportunities(const std::string& utf8) {
    return ComputeBreakOpportunities(Utf8ToUtf32(utf8));
}

}  // namespace zavra::text
