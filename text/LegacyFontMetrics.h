#pragma once
// Line metrics of legacy SWF fonts. A document may name a font face by the file
// name of a legacy SWF font; its text is then measured with the metrics of the
// legacy font (at a font size of 24) instead of those in the loaded file.
//
// The table ships as a resource (text/resources/legacy-font-metrics.tsv): one
// row per line, "name<TAB>ascent<TAB>descent<TAB>leading"; empty lines and
// lines starting with "#" are ignored.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zavra {

struct LegacyFontMetrics {
    double ascent = 0.0;   // above the baseline at size 24
    double descent = 0.0;  // below the baseline at size 24, positive
    double leading = 0.0;  // extra line spacing at size 24
};

class LegacyFontMetricsTable {
public:
    // The process-wide table, built from the embedded resource before main
    // runs and read-only afterwards (safe to read from any thread).
    static const LegacyFontMetricsTable& Get();

    struct ParseResult;
    // Reads rows in the resource format. A key seen before keeps its first row.
    static ParseResult Parse(std::string_view text);

    // The row for a name (exact, case-sensitive match), or null.
    const LegacyFontMetrics* Find(const std::string& name) const;
    // Adds a row, or replaces the row of an existing name.
    void InsertOrReplace(const std::string& name, const LegacyFontMetrics& metrics);
    size_t Size() const { return rows_.size(); }
    const std::unordered_map<std::string, LegacyFontMetrics>& Rows() const { return rows_; }

private:
    std::unordered_map<std::string, LegacyFontMetrics> rows_;
};

struct LegacyFontMetricsTable::ParseResult {
    LegacyFontMetricsTable table;
    std::vector<size_t> badLines;  // 1-based numbers of lines that are not rows
};

}  // namespace zavra
