#include "render/shapes/HelperThreads.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

namespace zavra::render {

namespace {

// Moves the calling thread off processor `caller` when it runs there and
// may run elsewhere; true, with the processors it was allowed in `allowed`,
// when it moved.
bool StepAside(int caller, cpu_set_t& allowed) {
    if (caller < 0 || caller >= CPU_SETSIZE || sched_getcpu() != caller) return false;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    if (!CPU_ISSET(caller, &allowed) || CPU_COUNT(&allowed) < 2) return false;
    cpu_set_t others = allowed;
    CPU_CLR(caller, &others);
    return sched_setaffinity(0, sizeof others, &others) == 0;
}

}  // namespace

HelperThreads& HelperThreads::Shared() {
    static HelperThreads helpers;
    return helpers;
}

HelperThreads::~HelperThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

int HelperThreads::GetStarted() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(threads_.size());
}

void HelperThreads::Grow(int count) {
    // Only the caller of Run starts threads, under runMutex_; the helpers read
    // threads_ never.
    while (static_cast<int>(threads_.size()) < count) {
        try {
            std::thread thread([this] { Loop(); });
            const std::lock_guard<std::mutex> lock(mutex_);
            threads_.push_back(std::move(thread));
        } catch (const std::system_error&) {
            return;
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

void HelperThreads::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || waiting_ > 0; });
        if (waiting_ == 0) return;  // quitting with nothing to take
        --waiting_;
        ++running_;
        const std::function<void()>* work = work_;
        const int caller = callerCpu_;
        lock.unlock();
        cpu_set_t allowed;
        const bool moved = StepAside(caller, allowed);
        (*work)();
        // Free to run anywhere again; it stays where it is until it waits.
        if (moved) sched_setaffinity(0, sizeof allowed, &allowed);
        lock.lock();
        --running_;
        if (waiting_ == 0 && running_ == 0) done_.notify_all();
    }
}

int HelperThreads::Run(int count, const std::function<void()>& work, const std::function<void()>& own) {
    const std::lock_guard<std::mutex> run(runMutex_);
    Grow(count);
    int given = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        given = std::min(count, static_cast<int>(threads_.size()));
        if (given > 0) {
            work_ = &work;
            waiting_ = given;
            callerCpu_ = sched_getcpu();
        }
    }
    if (given > 0) wake_.notify_all();
    std::exception_ptr failure;
    try {
        own();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The caller's part has finished the work: a helper that has not
        // taken it yet (one the system did not run in time) is not waited
        // for, and finds nothing to take when it wakes.
        given -= waiting_;
        waiting_ = 0;
        done_.wait(lock, [this] { return running_ == 0; });
        work_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
    return given;
}

}  // namespace zavra::render
