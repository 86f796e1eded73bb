#pragma once

// The document model's reference-counted pointer. All owners of one object
// share one separately allocated count, whatever type or face of the object
// they point at. The count remembers how to delete the object as the type it
// was created with, so an owner may hold a pointer to a type that is only
// declared where the last share goes. The count is a plain integer: the
// model lives on one thread.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace zdom2 {

// The count shared by every owner of one object.
struct SharedCount {
    int64_t uses;
    void (*destroy)(void*);
    void* owned; // the object as created
};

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

    static void Destroy(void* object) { delete static_cast<T*>(object); }

    // Takes ownership of a new object: a new count of one.
    void Adopt()
    {
        if (object_ == nullptr)
            return;
        try {
            count_ = new Count{1, &Destroy, const_cast<std::remove_cv_t<T>*>(object_)};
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
        if (--count->uses == 0) {
            count->destroy(count->owned);
            delete count;
        }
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

template <typename T, typename... Args>
shared_ptr<T> make_shared(Args&&... args)
{
    return shared_ptr<T>(new T(std::forward<Args>(args)...));
}

} // namespace zdom2
