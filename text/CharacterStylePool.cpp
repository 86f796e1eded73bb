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
    auto it = entries_.try_emplace(style, 0).first;
    ++it->second;
    return &it->first;
}

void CharacterStylePool::Release(const CharacterStyleContainer* pooled)
{
    if (pooled == nullptr)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    auto it = entries_.find(*pooled);
    if (it == entries_.end())
        return;
    if (--it->second == 0)
        entries_.erase(it);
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
    : style_(other.style_ ? CharacterStylePool::Get().Acquire(*other.style_) : nullptr)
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
    const CharacterStyleContainer* acquired =
        other.style_ ? CharacterStylePool::Get().Acquire(*other.style_) : nullptr;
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
