#pragma once
// Line-break opportunities of a paragraph's text: the line-break classes and
// pair table of Unicode 6.2 (UAX #14), without dictionaries or tailoring.

#include <cstdint>
#include <string>
#include <vector>

namespace zavra::text {

// The 29 classes of the pair table, in the table's order.
enum LineBreakClass : int32_t {
    kBreakOP = 0, kBreakCL, kBreakCP, kBreakQU, kBreakGL, kBreakNS, kBreakEX, kBreakSY, kBreakIS, kBreakPR,
    kBreakPO, kBreakNU, kBreakAL, kBreakHL, kBreakID, kBreakIN, kBreakHY, kBreakBA, kBreakBB, kBreakB2,
    kBreakZW, kBreakCM, kBreakWJ, kBreakH2, kBreakH3, kBreakJL, kBreakJV, kBreakJT, kBreakRI,
    kBreakTableClassCount,
    // Classes that never enter the pair table.
    kBreakSpace = 100,           // U+0020 only
    kBreakLineFeed = 201,        // U+000A
    kBreakMandatory = 202,       // U+000B, U+000C, U+2028, U+2029
    kBreakCarriageReturn = 203,  // U+000D
    kBreakNextLine = 204,        // U+0085
    kBreakSurrogate = 205,       // U+D7FC to U+DFFF
    kBreakObject = 206,          // U+FFFC
};

// What the pair table says about a position between two classes.
enum PairBreak : int32_t {
    kPairProhibited = 1,           // no break
    kPairIndirect = 2,             // a break only when a space precedes
    kPairCombiningProhibited = 3,  // no break
    kPairCombiningIndirect = 4,    // no break
    kPairDirect = 5,               // a break
};

// The class of a code point; AL for anything past the table.
int32_t GetLineBreakClass(int32_t codePoint);

// The pair-table entry for `before` followed by `after` (both table classes).
PairBreak GetPairBreak(int32_t before, int32_t after);

// Break opportunities in increasing order: p allows a break before
// character p, -p marks a mandatory break before character p (before a
// newline character); the last entry is -n for a text of n characters, and
// position 0 is never listed. An empty text gives an empty list.
std::vector<int32_t> ComputeBreakOpportunities(const std::u32string& text);
std::vector<int32_t> ComputeBreakOpportunities(const std::string& utf8);

// The same opportunities as one flag per position, for a caller that asks
// position by position: breakBefore[p] is 1 where a break is allowed before
// character p, 2 where it is mandatory, 0 elsewhere; n + 1 entries for a text
// of n characters (breakBefore[n] is 2 unless the text is empty). The vector
// is the caller's, so that its room is reused from one paragraph to the next.
void MarkBreakOpportunities(const std::u32string& text, std::vector<uint8_t>& breakBefore);

}  // namespace zavra::text
