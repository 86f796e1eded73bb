#pragma once

// The process-wide pool of interned character styles: equal styles share one
// pooled copy with a reference count. Safe to use from any thread.

#include "text/CharacterStyleContainer.h"

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zavra {

class CharacterStylePool {
public:
    static CharacterStylePool& Get();

    // The pooled style equal to `style`, created when missing, with one more
    // reference. Caches the hash in `style`. A style whose set size is NaN
    // (which never equals itself) is interned with its size unset instead.
    const CharacterStyleContainer* Acquire(const CharacterStyleContainer& style);
    // Drops one reference to a style this pool handed out.
    void Release(const CharacterStyleContainer* pooled);
    size_t GetStyleCount() const;

    // A pooled style with its reference count. Handles hold entries, so
    // that copying and dropping one (a text holds a handle per character)
    // neither hashes nor compares styles.
    using Entry = std::pair<const CharacterStyleContainer, size_t>;
    // Acquire, giving the entry, with `references` (at least one) more
    // references at once.
    Entry* AcquireEntry(const CharacterStyleContainer& style, size_t references = 1);
    // `references` more references to a held entry.
    void ShareEntry(Entry* entry, size_t references = 1);
    // `references` fewer (at most those held); the entry goes with its last.
    void ReleaseEntry(Entry* entry, size_t references = 1);

private:
    CharacterStylePool() = default;

    mutable std::mutex lock_;
    std::unordered_map<CharacterStyleContainer, size_t> entries_;
    // The entries by the address of their style (elements of entries_ keep
    // their addresses while they live).
    std::unordered_map<const CharacterStyleContainer*, Entry*> byAddress_;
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

    // `count` handles to one style, interned once and counted at once (a
    // text holds a handle per character, and taking the pool's lock per
    // handle costs more than the rest of reading the text).
    static std::vector<CharacterStyleHandle> Repeat(const CharacterStyleContainer& style, size_t count);
    // A copy of `handles`, and emptying `handles`: the pool's lock is taken
    // once per run of neighbours that hold one style, not once per handle.
    static std::vector<CharacterStyleHandle> CopyAll(const std::vector<CharacterStyleHandle>& handles);
    static void ReleaseAll(std::vector<CharacterStyleHandle>& handles) noexcept;

    // The pooled style; the empty style for a moved-from handle. Inline: the
    // layout reads a style per cluster.
    const CharacterStyleContainer& Get() const
    {
        return entry_ ? entry_->first : CharacterStyleContainer::GetEmpty();
    }

    bool operator==(const CharacterStyleHandle& o) const { return Get() == o.Get(); }
    bool operator!=(const CharacterStyleHandle& o) const { return !(*this == o); }

private:
    // Takes over one reference the caller acquired.
    explicit CharacterStyleHandle(CharacterStylePool::Entry* acquired) noexcept : entry_(acquired) {}

    CharacterStylePool::Entry* entry_;
};

} // namespace zavra
