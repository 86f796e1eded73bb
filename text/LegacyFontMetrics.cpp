/*
 * Turns tab-separated text into a map from font name to three line metrics, and holds one
 * process-wide copy of that map. Get runs Parse once over the embedded text; Parse cuts the text
 * into lines and passes each row to ParseRow, which splits the fields and checks the numbers. A
 * row that fails is noted by its line number and the parse goes on, but Get keeps just the table,
 * so those numbers reach direct callers of Parse alone.
 */
#include "text/LegacyFontMetrics.h"

#include <charconv>
#include <cmath>

#include "text/EmbeddedResources.h"

namespace zavra {

namespace {

constexpr char kFieldSeparator = '\t';

// The whole field must be one finite number of zero or more: "12.5x" leaves ptr short of end, and
// "inf" parses but is turned down by isfinite. `out` may already be overwritten when this returns
// false.
bool ParseNumber(std::string_view field, double& out) {
    if (field.empty()) {
        return false;
    }
    const char* end = field.data() + field.size();
    auto [ptr, error] = std::from_chars(field.data(), end, out);
    return error == std::errc() && ptr == end && std::isfinite(out) && out >= 0.0;
}

// Empty fields are kept, so "a\t\tb" gives three and ParseRow can rely on the count. The views
// point into the caller's text.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find(kFieldSeparator, start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

bool ParseRow(std::string_view line, std::string& name, LegacyFontMetrics& metrics) {
    std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() != 4 || fields[0].empty()) {
        return false;
    }
    name.assign(fields[0]);
    return ParseNumber(fields[1], metrics.ascent) && ParseNumber(fields[2], metrics.descent) &&
           ParseNumber(fields[3], metrics.leading);
}

bool IsIgnoredLine(std::string_view line) { return line.empty() || line.front() == '#'; }

// Built during static initialisation so that readers on any thread find it
// complete.
[[maybe_unused]] const LegacyFontMetricsTable& kBuiltAtStartup = LegacyFontMetricsTable::Get();

}  // namespace

const LegacyFontMetricsTable& LegacyFontMetricsTable::Get() {
    static const LegacyFontMetricsTable table = Parse(text::LegacyFontMetricsText().AsText()).table;
    return table;
}

LegacyFontMetricsTable::ParseResult LegacyFontMetricsTable::Parse(std::string_view text) {
    ParseResult result;
    size_t lineNumber = 0;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // Without the npos case a last line with no newline would wrap npos + 1 to 0 and be read
        // forever.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++lineNumber;
        // Must come before the checks below: a CR left in place would make a blank CRLF line a bad
        // row and spoil the last number of a good one.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (IsIgnoredLine(line)) {
            continue;
        }
        std::string name;
        LegacyFontMetrics metrics;
        if (!ParseRow(line, name, metrics)) {
            result.badLines.push_back(lineNumber);
            continue;
        }
        // emplace leaves an existing name alone, so a duplicate is dropped without being listed as
        // bad.
        result.table.rows_.emplace(std::move(name), metrics);
    }
    return result;
}

const LegacyFontMetrics* LegacyFontMetricsTable::Find(const std::string& name) const {
    auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : &it->second;
}

void LegacyFontMetricsTable::InsertOrReplace(const std::string& name, const LegacyFontMetrics& metrics) {
    rows_[name] = metrics;
}

}  // namespace zavra
