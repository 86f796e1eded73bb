#pragma once

// The process-wide pool of interned character styles: equal styles share one
// pooled copy with a reference count. Safe to use from any thread.

#include "text/CharacterStyleContainer.h"

#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace zavra {

class CharacterStylePool {
public:
    static CharacterStylePool& Get();

    // The pooled style equal to `style`, created when missing, with one more
    // reference. Caches the hash in `style`. A style whose set size is NaN
    // (which never equals itself) is interned with its size unset instead.
    const CharacterStyleContainer* Acquire(const CharacterStyleContainer& style);
    // One more reference to a style this pool handed out, found by its
    // address (copying a text copies a handle per character: no hashing or
    // comparing of styles there).
    const CharacterStyleContainer* Share(const CharacterStyleContainer* pooled);
    // Drops one reference to a style this pool handed out.
    void Release(const CharacterStyleContainer* pooled);
    size_t GetStyleCount() const;

private:
    CharacterStylePool() = default;

    mutable std::mutex lock_;
    std::unordered_map<CharacterStyleContainer, size_t> entries_;
    // Each pooled style's reference count by its address (map elements
    // keep their addresses while they live).
    std::unordered_map<const CharacterStyleContainer*, size_t*> uses_;
};

// One reference to a pooled style.
class CharacterStyleHandle {
public:
    explicit CharacterStyleHandle(const CharacterStyleContainer& style);
    CharacterStyleHandle(const CharacterStyleHandle& other);
    CharacterStyleHandle(CharacterStyleHandle&& other) noexcept;
    ~CharacterStyleHandle();
    CharacterStyleHandle& operator=(const CharacterStyleHandle& other);
    CharacterStyleHandle& operator=(CharacterStyleHandle&& other) noexcept;

    // The pooled style; the empty style for a moved-from handle. Inline: the
    // layout reads a style per cluster.
    const CharacterStyleContainer& Get() const { return style_ ? *style_ : CharacterStyleContainer::GetEmpty(); }

    bool operator==(const CharacterStyleHandle& o) const { return Get() == o.Get(); }
    bool operator!=(const CharacterStyleHandle& o) const { return !(*this == o); }

private:
    const CharacterStyleContainer* style_;
};

} // namespace zavra
