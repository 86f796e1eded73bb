#pragma once

// Field name to value, in bytewise name order, as one sorted array. A
// record has a few dozen fields, read far more often than added, so a node
// per field (std::map) cost more to make, to look up and to free than the
// fields' own values. The interface is the part of std::map the model
// uses; inserting or erasing moves the later entries and invalidates
// iterators and references into the map.

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace zdom2 {

template <typename Value>
class FieldMap {
public:
    using value_type = std::pair<std::string, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    FieldMap() = default;
    FieldMap(std::initializer_list<value_type> entries)
    {
        for (const value_type& entry : entries)
            emplace(entry.first, entry.second);
    }

    size_t size() const { return entries_.size(); }
    // Asks the memory system for the entries' storage ahead of a read: a
    // hint, which changes nothing.
    void Prefetch() const
    {
        const char* const end = reinterpret_cast<const char*>(entries_.data() + entries_.size());
        for (const char* line = reinterpret_cast<const char*>(entries_.data()); line < end; line += 64)
            __builtin_prefetch(line);
    }
    bool empty() const { return entries_.empty(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    const_iterator find(std::string_view name) const
    {
        const const_iterator at = LowerBound(name);
        return at != entries_.end() && at->first == name ? at : entries_.end();
    }
    iterator find(std::string_view name) { return entries_.begin() + (std::as_const(*this).find(name) - entries_.cbegin()); }
    size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }

    // The value under name, a default one inserted when there is none.
    Value& operator[](std::string_view name)
    {
        const const_iterator at = LowerBound(name);
        if (at != entries_.end() && at->first == name)
            return entries_[static_cast<size_t>(at - entries_.cbegin())].second;
        return entries_.insert(at, value_type(std::string(name), Value()))->second;
    }
    // The value under name; std::out_of_range when there is none.
    const Value& at(std::string_view name) const
    {
        const const_iterator found = find(name);
        if (found == entries_.end())
            throw std::out_of_range("FieldMap::at: no field '" + std::string(name) + "'");
        return found->second;
    }
    Value& at(std::string_view name)
    {
        return const_cast<Value&>(std::as_const(*this).at(name));
    }

    // Inserts when name is absent; true when it did.
    bool emplace(std::string_view name, Value value)
    {
        const const_iterator at = LowerBound(name);
        if (at != entries_.end() && at->first == name)
            return false;
        entries_.insert(at, value_type(std::string(name), std::move(value)));
        return true;
    }
    // As emplace; a builder that adds its names in order passes end() and
    // saves the search. The entry under name, new or kept.
    iterator emplace_hint(const_iterator hint, std::string_view name, Value value)
    {
        if (hint == entries_.cend() && (entries_.empty() || Before(entries_.back().first, name))) {
            Append(name, std::move(value));
            return entries_.end() - 1;
        }
        const const_iterator at = LowerBound(name);
        const auto index = at - entries_.cbegin();
        if (at == entries_.end() || at->first != name)
            entries_.insert(at, value_type(std::string(name), std::move(value)));
        return entries_.begin() + index;
    }
    // Inserts, or replaces the value held under name.
    void insert_or_assign(std::string_view name, Value value)
    {
        const const_iterator at = LowerBound(name);
        if (at != entries_.end() && at->first == name)
            entries_[static_cast<size_t>(at - entries_.cbegin())].second = std::move(value);
        else
            entries_.insert(at, value_type(std::string(name), std::move(value)));
    }
    // The number of entries removed (0 or 1).
    size_t erase(std::string_view name)
    {
        const const_iterator at = find(name);
        if (at == entries_.cend())
            return 0;
        entries_.erase(at);
        return 1;
    }

    void reserve(size_t n) { entries_.reserve(n); }
    // Adds an entry whose name sorts after every name held; any other name
    // is refused with std::logic_error and nothing changes.
    void AppendInOrder(std::string_view name, Value value)
    {
        if (!entries_.empty() && !Before(entries_.back().first, name))
            throw std::logic_error("FieldMap::AppendInOrder: '" + std::string(name) + "' does not sort after '" +
                                   entries_.back().first + "'");
        Append(name, std::move(value));
    }

    // AppendInOrder for a builder whose names are known to come in rising
    // byte order, all distinct (taken from a list checked once): the
    // comparison with the last name is left out.
    void AppendKnownInOrder(std::string_view name, Value value) { Append(name, std::move(value)); }

    friend bool operator==(const FieldMap& a, const FieldMap& b) { return a.entries_ == b.entries_; }

private:
    // A new last entry, its name copied straight into its place rather than
    // into a string that is then moved there.
    void Append(std::string_view name, Value&& value)
    {
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(std::move(value)));
    }

    // a < b in byte order. Field names mostly differ in their first byte,
    // which is compared here rather than in a call to the library's
    // comparison.
    static bool Before(std::string_view a, std::string_view b)
    {
        if (!a.empty() && !b.empty() && a[0] != b[0])
            return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
        return a < b;
    }

    // The first entry whose name is not below name.
    const_iterator LowerBound(std::string_view name) const
    {
        size_t lo = 0;
        size_t hi = entries_.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (Before(entries_[mid].first, name))
                lo = mid + 1;
            else
                hi = mid;
        }
        return entries_.begin() + static_cast<std::ptrdiff_t>(lo);
    }

    std::vector<value_type> entries_;
};

} // namespace zdom2
