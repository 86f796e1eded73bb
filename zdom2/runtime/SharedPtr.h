#pragma once

// The document model's reference-counted pointer. All owners of one object
// share one count, whatever type or face of the object they point at. The
// count remembers how to delete the object as the type it was created with,
// so an owner may hold a pointer to a type that is only declared where the
// last share goes. The count is a plain integer: the model lives on one
// thread. An object adopted from `new` gets a count of its own; make_shared
// puts the count and the object in one allocation (a document holds
// millions of small values, and each allocation costs time and memory).

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace zdom2 {

// The count shared by every owner of one object.
struct SharedCount {
    int64_t uses;
    // Destroys the object and frees the count (and the block that holds
    // both, for make_shared).
    void (*release)(SharedCount*);
    void* owned; // the object as created
};

template <typename T>
class shared_ptr;

template <typename T, typename... Args>
shared_ptr<T> make_shared(Args&&... args);

template <typename T, typename Pool, typename... Args>
shared_ptr<T> make_shared_in(Pool& pool, Args&&... args);

template <typename T>
class shared_ptr {
public:
    using element_type = T;

    shared_ptr() noexcept = default;
    shared_ptr(std::nullptr_t) noexcept {}

    // Takes ownership. If the count cannot be allocated the object is
    // destroyed and std::bad_alloc propagates.
    explicit shared_ptr(T* object) : object_(object) { Adopt(); }

    shared_ptr(const shared_ptr& other) : object_(other.object_), count_(other.count_) { Share(); }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    shared_ptr(const shared_ptr<U>& other) : object_(other.object_), count_(other.count_)
    {
        Share();
    }

    // Shares other's count while pointing at `object`, usually another face
    // of the same object. A null `object` gives an empty pointer: an owner
    // without an object must not hold a count it could never release.
    template <typename U>
    shared_ptr(const shared_ptr<U>& other, T* object)
        : object_(object), count_(object ? other.count_ : nullptr)
    {
        Share();
    }

    shared_ptr(shared_ptr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr))
    {
    }

    ~shared_ptr() { Release(); }

    shared_ptr& operator=(const shared_ptr& other)
    {
        shared_ptr copy(other);
        swap(copy);
        return *this; // copy releases the old content
    }

    shared_ptr& operator=(shared_ptr&& other) noexcept
    {
        shared_ptr moved(std::move(other));
        swap(moved);
        return *this;
    }

    void swap(shared_ptr& other) noexcept
    {
        std::swap(object_, other.object_);
        std::swap(count_, other.count_);
    }

    void reset() { Release(); }

    T* get() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Number of owners; 0 for an empty pointer (diagnostics and tests).
    int64_t use_count() const noexcept { return count_ ? count_->uses : 0; }

private:
    template <typename U>
    friend class shared_ptr;

    using Count = SharedCount;

    template <typename U, typename... Args>
    friend shared_ptr<U> make_shared(Args&&... args);
    template <typename U, typename Pool, typename... Args>
    friend shared_ptr<U> make_shared_in(Pool& pool, Args&&... args);

    // The first owner of an object whose count make_shared placed beside it.
    shared_ptr(T* object, Count* count) noexcept : object_(object), count_(count) {}

    static void DeleteApart(Count* count)
    {
        delete static_cast<T*>(count->owned);
        delete count;
    }

    // Takes ownership of a new object: a new count of one.
    void Adopt()
    {
        if (object_ == nullptr)
            return;
        try {
            count_ = new Count{1, &DeleteApart, const_cast<std::remove_cv_t<T>*>(object_)};
        } catch (...) {
            delete object_;
            object_ = nullptr;
            throw;
        }
    }

    void Share() noexcept
    {
        if (object_ == nullptr)
            count_ = nullptr;
        else if (count_ != nullptr)
            ++count_->uses;
    }

    // Empties this pointer before the object's destructor can run, so that
    // nothing the destructor does can reach a half-released pointer.
    void Release() noexcept
    {
        Count* const count = std::exchange(count_, nullptr);
        object_ = nullptr;
        if (count != nullptr)
            Drop(count);
    }

    // Kept out of line: inlined into callers that hold several shares,
    // GCC cannot follow the count and reports a use after free.
    [[gnu::noinline]] static void Drop(Count* count) noexcept
    {
        if (--count->uses == 0)
            count->release(count);
    }

    T* object_ = nullptr;
    Count* count_ = nullptr;
};

template <typename T, typename U>
bool operator==(const shared_ptr<T>& a, const shared_ptr<U>& b) noexcept
{
    return a.get() == b.get();
}

template <typename T>
bool operator==(const shared_ptr<T>& a, std::nullptr_t) noexcept
{
    return a.get() == nullptr;
}

namespace detail {

// The count and the object of make_shared in one allocation; the count comes
// first, so the block is found from it.
template <typename T>
struct SharedBlock {
    SharedCount count;
    alignas(T) unsigned char storage[sizeof(T)];

    static void Release(SharedCount* count)
    {
        auto* block = reinterpret_cast<SharedBlock*>(count);
        static_cast<T*>(count->owned)->~T();
        delete block;
    }
};

// The count, the pool and the object of make_shared_in in one block of the
// pool.
template <typename T, typename Pool>
struct PooledSharedBlock {
    SharedCount count;
    Pool* pool;
    alignas(T) unsigned char storage[sizeof(T)];

    static void Release(SharedCount* count)
    {
        auto* block = reinterpret_cast<PooledSharedBlock*>(count);
        static_cast<T*>(count->owned)->~T();
        block->pool->Free(block, sizeof(PooledSharedBlock));
    }
};

} // namespace detail

// make_shared with the block taken from pool (Allocate(bytes), Free(block,
// bytes), kLargest, kAlignment), which must last until the block is freed;
// an object too large or too aligned for the pool gets make_shared.
template <typename T, typename Pool, typename... Args>
shared_ptr<T> make_shared_in(Pool& pool, Args&&... args)
{
    using Object = std::remove_cv_t<T>;
    using Block = detail::PooledSharedBlock<Object, Pool>;
    if constexpr (sizeof(Block) > Pool::kLargest || alignof(Block) > Pool::kAlignment) {
        return make_shared<T>(std::forward<Args>(args)...);
    } else {
        void* const memory = pool.Allocate(sizeof(Block));
        auto* block = ::new (memory) Block;
        Object* object;
        try {
            object = ::new (static_cast<void*>(block->storage)) Object(std::forward<Args>(args)...);
        } catch (...) {
            block->~Block();
            pool.Free(memory, sizeof(Block));
            throw;
        }
        block->count = SharedCount{1, &Block::Release, object};
        block->pool = &pool;
        return shared_ptr<T>(object, &block->count);
    }
}

template <typename T, typename... Args>
shared_ptr<T> make_shared(Args&&... args)
{
    using Object = std::remove_cv_t<T>;
    using Block = detail::SharedBlock<Object>;
    auto* block = new Block;
    Object* object;
    try {
        object = ::new (static_cast<void*>(block->storage)) Object(std::forward<Args>(args)...);
    } catch (...) {
        delete block;
        throw;
    }
    block->count = SharedCount{1, &Block::Release, object};
    return shared_ptr<T>(object, &block->count);
}

} // namespace zdom2
