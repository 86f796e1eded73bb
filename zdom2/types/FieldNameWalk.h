#pragma once

// Field names as the kind checks meet them: comparisons of short names
// without a call (a call to memcmp per step was most of a check), a name
// set laid out flat once per kind, and a walk along one sorted field map
// that answers, for names asked in rising byte order, whether the map holds
// each. Data and live checks share them (DataHelper, LiveSum).

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zdom2 {

namespace field_name_detail {

inline uint64_t Load8(const char* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline uint32_t Load4(const char* at)
{
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

} // namespace field_name_detail

// a == b. Reads only the bytes of the two names: words that overlap at the
// ends instead of a tail loop.
inline bool SameFieldName(std::string_view a, std::string_view b)
{
    using field_name_detail::Load4;
    using field_name_detail::Load8;
    const size_t n = a.size();
    if (n != b.size())
        return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n >= 8) {
        for (size_t at = 0; at + 8 < n; at += 8) {
            if (Load8(x + at) != Load8(y + at))
                return false;
        }
        return Load8(x + n - 8) == Load8(y + n - 8);
    }
    if (n >= 4)
        return Load4(x) == Load4(y) && Load4(x + n - 4) == Load4(y + n - 4);
    if (n == 0)
        return true;
    return x[0] == y[0] && x[n - 1] == y[n - 1] && x[n / 2] == y[n / 2];
}

// a < b in byte order (std::string's order, and the maps'), the first
// bytes compared inline.
inline bool FieldNameBefore(std::string_view a, std::string_view b)
{
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
}

inline const std::string& KeyOf(const std::string& name) { return name; }

template <typename Value>
const std::string& KeyOf(const std::pair<const std::string, Value>& entry)
{
    return entry.first;
}

template <typename Value>
const std::string& KeyOf(const std::pair<std::string, Value>& entry)
{
    return entry.first;
}

// A name set in byte order, flat: what a kind check walks.
class FieldNameList {
public:
    explicit FieldNameList(const std::set<std::string>& names) : names_(names.begin(), names.end()) {}

    using const_iterator = std::vector<std::string>::const_iterator;

    const_iterator begin() const { return names_.begin(); }
    std::vector<std::string>::const_iterator end() const { return names_.end(); }

private:
    std::vector<std::string> names_;
};

// Answers Holds(name) for names asked in rising byte order over one field
// map or name list in the same order (pairs keyed by name, or names): it is
// crossed once over all the questions. In the common case the next entry
// is the name asked, one comparison.
template <typename Iterator>
class FieldNameWalk {
public:
    FieldNameWalk(Iterator begin, Iterator end) : at_(begin), end_(end) {}

    bool Holds(const std::string& name)
    {
        if (at_ != end_ && SameFieldName(KeyOf(*at_), name)) {
            ++at_;
            return true;
        }
        while (at_ != end_ && FieldNameBefore(KeyOf(*at_), name))
            ++at_;
        if (at_ != end_ && SameFieldName(KeyOf(*at_), name)) {
            ++at_;
            return true;
        }
        return false;
    }

private:
    Iterator at_;
    Iterator end_;
};

template <typename Map>
FieldNameWalk<typename Map::const_iterator> WalkOf(const Map& map)
{
    return FieldNameWalk<typename Map::const_iterator>(map.begin(), map.end());
}

} // namespace zdom2
