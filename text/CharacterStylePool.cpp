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
    if (HasNaNSize(style))
        return Acquire(WithoutNaNSize(style));
    std::lock_guard<std::mutex> guard(lock_);
    style.GetHash();
    const auto [it, added] = entries_.try_emplace(style, 0);
    if (added) {
        try {
            uses_.emplace(&it->first, &it->second);
        } catch (...) {
            entries_.erase(it);
            throw;
        }
    }
    ++it->second;
    return &it->first;
}

const CharacterStyleContainer* CharacterStylePool::Share(const CharacterStyleContainer* pooled)
{
    if (pooled == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = uses_.find(pooled);
        if (found != uses_.end()) {
            ++*found->second;
            return pooled;
        }
    }
    // Not one of ours: interned like any style.
    return Acquire(*pooled);
}

void CharacterStylePool::Release(const CharacterStyleContainer* pooled)
{
    if (pooled == nullptr)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = uses_.find(pooled);
    if (found == uses_.end() || --*found->second != 0)
        return;
    uses_.erase(found);
    const auto entry = entries_.find(*pooled);
    if (entry != entries_.end())
        entries_.erase(entry);
}

size_t CharacterStylePool::GetStyleCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

CharacterStyleHandle::CharacterStyleHandle(const CharacterStyleContainer& style)
    : style_(CharacterStylePool::Get().Acquire(style))
{
}

CharacterStyleHandle::CharacterStyleHandle(const CharacterStyleHandle& other)
    : style_(CharacterStylePool::Get().Share(other.style_))
{
}

CharacterStyleHandle::CharacterStyleHandle(CharacterStyleHandle&& other) noexcept
    : style_(std::exchange(other.style_, nullptr))
{
}

CharacterStyleHandle::~CharacterStyleHandle()
{
    CharacterStylePool::Get().Release(style_);
}

CharacterStyleHandle& CharacterStyleHandle::operator=(const CharacterStyleHandle& other)
{
    if (this == &other)
        return *this;
    // Acquire first: releasing the last reference to an equal style first
    // would destroy the style we are about to copy.
    const CharacterStyleContainer* acquired = CharacterStylePool::Get().Share(other.style_);
    CharacterStylePool::Get().Release(style_);
    style_ = acquired;
    return *this;
}

CharacterStyleHandle& CharacterStyleHandle::operator=(CharacterStyleHandle&& other) noexcept
{
    if (this != &other) {
        CharacterStylePool::Get().Release(style_);
        style_ = std::exchange(other.style_, nullptr);
    }
    return *this;
}

} // namespace zavra
