#pragma once
// What the layout works out from a stored character style (a merged style,
// its face, its metrics), kept for the few stored styles met most recently.
// Stored styles are pooled, so every character of a style run, and every run
// with an equal style, hands over the same object: its address is the key,
// and a text with a handful of styles resolves each once instead of once per
// line or cluster. The entry must depend on nothing but the stored style and
// what stays fixed while the cache lives (the default style, the fonts).
//
// Used inside one layout call on the thread that owns the layout; holds no
// style, only addresses, which stay valid while the text is unchanged.

#include <cstddef>
#include <utility>
#include <vector>

#include "text/CharacterStyleContainer.h"

namespace zavra::text {

template <typename Entry, size_t kCapacity = 16>
class StoredStyleCache {
public:
    // The entry for `stored`, made by make(stored) when it is not held. The
    // reference stays valid until the next call.
    template <typename Make>
    const Entry& Get(const CharacterStyleContainer& stored, Make&& make) {
        for (auto& [key, entry] : entries_) {
            if (key == &stored) {
                return entry;
            }
        }
        if (entries_.size() < kCapacity) {
            entries_.reserve(kCapacity);
            return entries_.emplace_back(&stored, make(stored)).second;
        }
        // Past the capacity the oldest entry goes: a text with more styles
        // than that is rare and still correct, only slower.
        auto& slot = entries_[next_++ % kCapacity];
        slot = {&stored, make(stored)};
        return slot.second;
    }

private:
    std::vector<std::pair<const CharacterStyleContainer*, Entry>> entries_;
    size_t next_ = 0;
};

}  // namespace zavra::text
