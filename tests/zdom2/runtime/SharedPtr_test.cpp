#include "zdom2/runtime/SharedPtr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

// Count-allocation failure is injected by arming the next global allocation
// of this thread to fail. Every ordinary form of new and delete is replaced so
// allocation and release always pair up (also under AddressSanitizer).
namespace failing_allocation {
thread_local bool failNextAllocation = false;

void* Allocate(std::size_t size)
{
    if (failNextAllocation) {
        failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Out of line, so that the compiler does not see a block from operator new
// go to free() where the two are inlined together.
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace failing_allocation

void* operator new(std::size_t size) { return failing_allocation::Allocate(size); }
void* operator new[](std::size_t size) { return failing_allocation::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return failing_allocation::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { failing_allocation::Release(p); }
void operator delete[](void* p) noexcept { failing_allocation::Release(p); }
void operator delete(void* p, std::size_t) noexcept { failing_allocation::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { failing_allocation::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { failing_allocation::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { failing_allocation::Release(p); }

namespace zdom2 {
namespace shared_ptr_test {

// Two faces at different addresses within one object, as a data value's
// XTypeData and XType faces are; deletion through either must be clean.
struct FaceA {
    virtual ~FaceA() = default;
    int a = 1;
};
struct FaceB {
    virtual ~FaceB() = default;
    int b = 2;
};
struct Object : FaceA, FaceB {
    Object(int id_, std::vector<int>* log_) : id(id_), log(log_) {}
    ~Object() override { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

// A non-polymorphic owned object, as field maps and timelines are.
struct Plain {
    std::vector<int>* log;
    int id;
    ~Plain() { log->push_back(id); }
};

TEST(SharedPtrTest, CountsAndSingleDeletion)
{
    std::vector<int> log;
    {
        shared_ptr<Object> a(new Object(1, &log));
        EXPECT_EQ(a.use_count(), 1);
        shared_ptr<Object> b = a;
        shared_ptr<const Object> c(b);
        EXPECT_EQ(a.use_count(), 3);
        b.reset();
        EXPECT_FALSE(b);
        EXPECT_EQ(b.use_count(), 0);
        const shared_ptr<Object>& same = a;
        a = same; // self-assignment keeps the object
        EXPECT_EQ(c.use_count(), 2);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, std::vector<int>{1});

    shared_ptr<Object> null;
    shared_ptr<Object> nullCopy = null;
    EXPECT_FALSE(nullCopy);
    EXPECT_EQ(nullCopy.use_count(), 0);
    shared_ptr<Object> fromNull(static_cast<Object*>(nullptr));
    EXPECT_EQ(fromNull.use_count(), 0);

    {
        shared_ptr<Plain> p(new Plain{&log, 7});
        shared_ptr<Plain> q = p;
    }
    EXPECT_EQ(log, (std::vector<int>{1, 7}));
}

TEST(SharedPtrTest, AliasOfAFaceKeepsTheWholeObject)
{
    std::vector<int> log;
    shared_ptr<const FaceB> face;
    {
        shared_ptr<Object> owner(new Object(5, &log));
        face = shared_ptr<const FaceB>(owner, static_cast<const FaceB*>(owner.get()));
        EXPECT_EQ(owner.use_count(), 2);
        EXPECT_NE(static_cast<const void*>(face.get()), static_cast<const void*>(owner.get()));
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(face->b, 2);
    face.reset(); // deleted as the object it was created as
    EXPECT_EQ(log, std::vector<int>{5});

    // An alias to no object owns nothing, so it cannot unbalance the count.
    shared_ptr<Object> owner(new Object(6, &log));
    {
        shared_ptr<const FaceA> none(owner, static_cast<const FaceA*>(nullptr));
        EXPECT_FALSE(none);
        EXPECT_EQ(none.use_count(), 0);
        EXPECT_EQ(owner.use_count(), 1);
    }
    owner.reset();
    EXPECT_EQ(log, (std::vector<int>{5, 6}));
}

TEST(SharedPtrTest, FailedCountAllocationDestroysTheObject)
{
    std::vector<int> log;
    Object* raw = new Object(9, &log);
    failing_allocation::failNextAllocation = true;
    EXPECT_THROW({ shared_ptr<FaceB> p(raw); }, std::bad_alloc);
    EXPECT_FALSE(failing_allocation::failNextAllocation);
    EXPECT_EQ(log, std::vector<int>{9}); // destroyed once, before the failure arrived

    Plain* plain = new Plain{&log, 10};
    failing_allocation::failNextAllocation = true;
    EXPECT_THROW(shared_ptr<Plain>{plain}, std::bad_alloc);
    EXPECT_EQ(log, (std::vector<int>{9, 10}));

    // Copies and aliases allocate nothing, so they cannot fail this way.
    shared_ptr<Object> p(new Object(11, &log));
    failing_allocation::failNextAllocation = true;
    shared_ptr<Object> q = p;
    shared_ptr<const FaceA> r(p, static_cast<const FaceA*>(p.get()));
    EXPECT_TRUE(failing_allocation::failNextAllocation);
    failing_allocation::failNextAllocation = false;
    EXPECT_EQ(p.use_count(), 3);
}

// Random copies, aliases, assignments and releases run side by side on our
// pointer and on std::shared_ptr: counts and destruction order must agree.
TEST(SharedPtrTest, RandomOperationsMatchStdSharedPtr)
{
    constexpr int kSlots = 12;
    std::mt19937 rng(12345);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> oursLog, stdLog;
        std::vector<shared_ptr<Object>> ours(kSlots);
        std::vector<shared_ptr<const FaceB>> oursFace(kSlots);
        std::vector<std::shared_ptr<Object>> theirs(kSlots);
        std::vector<std::shared_ptr<const FaceB>> theirsFace(kSlots);
        int nextId = 0;
        const auto slot = [&] { return std::uniform_int_distribution<int>(0, kSlots - 1)(rng); };
        for (int step = 0; step < 400; ++step) {
            const int i = slot(), j = slot();
            switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
            case 0: // a new object
                ours[i] = shared_ptr<Object>(new Object(nextId, &oursLog));
                theirs[i] = std::shared_ptr<Object>(new Object(nextId, &stdLog));
                ++nextId;
                break;
            case 1: // copy assignment
                ours[i] = ours[j];
                theirs[i] = theirs[j];
                break;
            case 2: // alias onto the second face
                oursFace[i] = shared_ptr<const FaceB>(ours[j], ours[j].get());
                theirsFace[i] = std::shared_ptr<const FaceB>(theirs[j], theirs[j].get());
                break;
            case 3: // face to face copy
                oursFace[i] = oursFace[j];
                theirsFace[i] = theirsFace[j];
                break;
            case 4:
                ours[i].reset();
                theirs[i].reset();
                break;
            case 5:
                oursFace[i].reset();
                theirsFace[i].reset();
                break;
            case 6: { // copy construction and destruction of a temporary
                shared_ptr<const Object> t(ours[i]);
                std::shared_ptr<const Object> u(theirs[i]);
                ASSERT_EQ(t.use_count(), u.use_count());
                break;
            }
            default: // self assignment
                ours[i] = ours[i];
                theirs[i] = theirs[i];
                oursFace[i] = oursFace[i];
                theirsFace[i] = theirsFace[i];
                break;
            }
            ASSERT_EQ(oursLog, stdLog) << round << "/" << step;
            for (int k = 0; k < kSlots; ++k) {
                ASSERT_EQ(ours[k].use_count(), theirs[k].use_count());
                ASSERT_EQ(oursFace[k].use_count(), theirsFace[k].use_count());
                ASSERT_EQ(ours[k] ? ours[k]->id : -1, theirs[k] ? theirs[k]->id : -1);
            }
        }
        // Release everything in the same order on both sides.
        for (int k = 0; k < kSlots; ++k) {
            ours[k].reset();
            theirs[k].reset();
            oursFace[k].reset();
            theirsFace[k].reset();
            ASSERT_EQ(oursLog, stdLog);
        }
        EXPECT_EQ(static_cast<int>(oursLog.size()), nextId);
    }
}

}  // namespace shared_ptr_test
} // namespace zdom2
