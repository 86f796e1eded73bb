#include "text/CharacterStylePool.h"

#include <cmath>
#include <utility>

namespace zavra {

namespace {

bool HasNaNSize(const CharacterStyleContainer& style)
{
    return style.has.size() > kStyleSize && style.has[kStyleSize] && std::isnan(style.size);
}

// A NaN size would make the entry unequal to itself: it could never be found
// again, so every Acquire would add an entry and no Release could remove it.
CharacterStyleContainer WithoutNaNSize(const CharacterStyleContainer& style)
{
    CharacterStyleContainer s = style;
    s.has[kStyleSize] = false;
    s.size = CharacterStyleContainer::GetDefault().size;
    s.ResetHash();
    return s;
}

} // namespace

CharacterStylePool& CharacterStylePool::Get()
{
    // Never destroyed: texts held by other static objects may release their
    // styles during exit, after a function-local pool would be gone.
    static CharacterStylePool* pool = new CharacterStylePool;
    return *pool;
}

const CharacterStyleContainer* CharacterStylePool::Acquire(const CharacterStyleContainer& style)
{
    return &AcquireEntry(style)->first;
}

CharacterStylePool::Entry* CharacterStylePool::AcquireEntry(const CharacterStyleContainer& style, size_t references)
{
    if (HasNaNSize(style))
        return AcquireEntry(WithoutNaNSize(style), references);
    // Hashed before the lock is taken: threads reading texts at once wait
    // for each other only over the table.
    style.GetHash();
    std::lock_guard<std::mutex> guard(lock_);
    const auto [it, added] = entries_.try_emplace(style, 0);
    Entry* entry = &*it;
    if (added) {
        try {
            byAddress_.emplace(&entry->first, entry);
        } catch (...) {
            entries_.erase(it);
            throw;
        }
    }
    entry->second += references;
    return entry;
}

void CharacterStylePool::ShareEntry(Entry* entry, size_t references)
{
    std::lock_guard<std::mutex> guard(lock_);
    entry->second += references;
}

void CharacterStylePool::ReleaseEntry(Entry* entry, size_t references)
{
    std::lock_guard<std::mutex> guard(lock_);
    entry->second -= references;
    if (entry->second != 0)
        return;
    byAddress_.erase(&entry->first);
    const auto it = entries_.find(entry->first);
    if (it != entries_.end())
        entries_.erase(it);
}

void CharacterStylePool::Release(const CharacterStyleContainer* pooled)
{
    if (pooled == nullptr)
        return;
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = byAddress_.find(pooled);
        if (found == byAddress_.end())
            return;
        entry = found->second;
    }
    ReleaseEntry(entry);
}

size_t CharacterStylePool::GetStyleCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

CharacterStyleHandle::CharacterStyleHandle(const CharacterStyleContainer& style)
    : entry_(CharacterStylePool::Get().AcquireEntry(style))
{
}

std::vector<CharacterStyleHandle> CharacterStyleHandle::Repeat(const CharacterStyleContainer& style, size_t count)
{
    std::vector<CharacterStyleHandle> handles;
    if (count == 0)
        return handles;
    // Room first: once the references are taken nothing may throw.
    handles.reserve(count);
    CharacterStylePool::Entry* const entry = CharacterStylePool::Get().AcquireEntry(style, count);
    for (size_t i = 0; i < count; ++i)
        handles.push_back(CharacterStyleHandle(entry));
    return handles;
}

std::vector<CharacterStyleHandle> CharacterStyleHandle::CopyAll(const std::vector<CharacterStyleHandle>& handles)
{
    std::vector<CharacterStyleHandle> copy;
    // Room first: once the references are taken nothing may throw.
    copy.reserve(handles.size());
    CharacterStylePool& pool = CharacterStylePool::Get();
    for (size_t start = 0; start < handles.size();) {
        CharacterStylePool::Entry* const entry = handles[start].entry_;
        size_t end = start + 1;
        while (end < handles.size() && handles[end].entry_ == entry)
            ++end;
        if (entry)
            pool.ShareEntry(entry, end - start);
        for (; start < end; ++start)
            copy.push_back(CharacterStyleHandle(entry));
    }
    return copy;
}

void CharacterStyleHandle::ReleaseAll(std::vector<CharacterStyleHandle>& handles) noexcept
{
    CharacterStylePool& pool = CharacterStylePool::Get();
    for (size_t start = 0; start < handles.size();) {
        CharacterStylePool::Entry* const entry = handles[start].entry_;
        size_t end = start;
        for (; end < handles.size() && handles[end].entry_ == entry; ++end)
            handles[end].entry_ = nullptr;
        if (entry)
            pool.ReleaseEntry(entry, end - start);
        start = end;
    }
    handles.clear();
}

CharacterStyleHandle::CharacterStyleHandle(const CharacterStyleHandle& other) : entry_(other.entry_)
{
    if (entry_)
        CharacterStylePool::Get().ShareEntry(entry_);
}

CharacterStyleHandle::CharacterStyleHandle(CharacterStyleHandle&& other) noexcept
    : entry_(std::exchange(other.entry_, nullptr))
{
}

CharacterStyleHandle::~CharacterStyleHandle()
{
    if (entry_)
        CharacterStylePool::Get().ReleaseEntry(entry_);
}

CharacterStyleHandle& CharacterStyleHandle::operator=(const CharacterStyleHandle& other)
{
    if (this == &other)
        return *this;
    // Share first: releasing the last reference to the same entry first
    // would destroy the style we are about to copy.
    if (other.entry_)
        CharacterStylePool::Get().ShareEntry(other.entry_);
    if (entry_)
        CharacterStylePool::Get().ReleaseEntry(entry_);
    entry_ = other.entry_;
    return *this;
}

CharacterStyleHandle& CharacterStyleHandle::operator=(CharacterStyleHandle&& other) noexcept
{
    if (this != &other) {
        if (entry_)
            CharacterStylePool::Get().ReleaseEntry(entry_);
        entry_ = std::exchange(other.entry_, nullptr);
    }
    return *this;
}

} // namespace zavra
