#include "foundation/JobSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "foundation/Log.h"
#include "foundation/Timer.h"

namespace zavra {

namespace detail {

void LogJobFailure(int32_t id, const std::exception_ptr& error) {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Log(kLogError, kLogTagCore, StringFormat("JobSystem: job %d failed: %s", id, what));
}

}  // namespace detail

void JobSystem::JobQueue::Push(std::unique_ptr<detail::JobHolderBase> job) {
    std::lock_guard guard(lock);
    jobs.push_back(std::move(job));
}

std::unique_ptr<detail::JobHolderBase> JobSystem::JobQueue::Pop() {
    std::lock_guard guard(lock);
    if (jobs.empty()) {
        return nullptr;
    }
    std::unique_ptr<detail::JobHolderBase> job = std::move(jobs.front());
    jobs.pop_front();
    return job;
}

bool JobSystem::JobQueue::Empty() {
    std::lock_guard guard(lock);
    return jobs.empty();
}

int32_t JobSystem::JobQueue::Size() {
    std::lock_guard guard(lock);
    return static_cast<int32_t>(jobs.size());
}

void JobSystem::JobQueue::Clear() {
    std::deque<std::unique_ptr<detail::JobHolderBase>> dropped;
    {
        std::lock_guard guard(lock);
        dropped.swap(jobs);
    }
    // Holders are destroyed outside the lock: their destructors may be slow.
}

JobSystem::JobSystem() : JobSystem(Clock(&GetTimeMs)) {}

JobSystem::JobSystem(Clock clock) : clock_(std::move(clock)) {
    jobsById_.max_load_factor(1.0f);
}

JobSystem::~JobSystem() {
    Stop();
}

void JobSystem::Start() {
    if (worker_) {
        Log(kLogError, kLogTagCore, "JobSystem::Start: already started");
        return;
    }
    const double now = clock_();
    for (JobQueue& queue : queues_) {
        queue.lastServedMs = now;
    }
    running_.store(true);
    try {
        worker_ = std::make_unique<std::thread>([this] { WorkerLoop(); });
    } catch (const std::system_error& e) {
        running_.store(false);
        throw std::system_error(e.code(), "thread constructor failed");
    }
}

void JobSystem::Stop() {
    if (!worker_) {
        return;
    }
    running_.store(false);
    wakeUp_.notify_all();
    {
        std::lock_guard guard(idsLock_);
        if (currentJob_ != nullptr) {
            currentJob_->Cancel();
        }
    }
    worker_->join();
    worker_.reset();
}

void JobSystem::Cancel(int32_t id) {
    if (id <= 0) {
        return;
    }
    std::lock_guard guard(idsLock_);
    auto it = jobsById_.find(id);
    if (it != jobsById_.end()) {
        it->second->Cancel();
    }
}

bool JobSystem::IsDone(int32_t id) {
    if (id <= 0) {
        return true;
    }
    std::lock_guard guard(idsLock_);
    auto it = jobsById_.find(id);
    return it == jobsById_.end() || it->second->IsCancelled();
}

int32_t JobSystem::ProcessCompleted(double budgetMs) {
    const double startMs = clock_();
    int32_t count = 0;
    for (;;) {
        std::unique_ptr<detail::JobHolderBase> job = completed_.Pop();
        if (!job) {
            return count;
        }
        // The holder leaves the id map even when its completion throws.
        struct ForgetOnExit {
            JobSystem* self;
            int32_t id;
            ~ForgetOnExit() { self->Forget(id); }
        } forget{this, job->id};
        if (!job->IsCancelled()) {
            job->Complete();
            ++count;
        }
        // Skipped (cancelled) holders do not use up the one completion that
        // runs whatever the budget.
        if (count > 0 && clock_() - startMs >= budgetMs) {
            return count;
        }
    }
}

int32_t JobSystem::GetPendingCount() {
    int32_t count = 0;
    for (JobQueue& queue : queues_) {
        count += queue.Size();
    }
    return count;
}

int32_t JobSystem::GetCompletedCount() {
    return completed_.Size();
}

int32_t JobSystem::Submit(int32_t queue, std::unique_ptr<detail::JobHolderBase> job, int32_t /*kind*/) {
    if (!job) {
        Log(kLogError, kLogTagCore, "JobSystem::Submit: no job given");
        return 0;
    }
    if (queue < 0 || queue >= kQueueCount) {
        Log(kLogError, kLogTagCore, StringFormat("JobSystem::Submit: invalid queue %d", queue));
        return 0;
    }
    const int32_t id = nextId_++;
    job->id = id;
    {
        std::lock_guard guard(idsLock_);
        jobsById_[id] = job.get();
    }
    queues_[queue].Push(std::move(job));
    // A worker waiting out a hold looks at the queues when the hold ends
    // (or Resume wakes it): waking it for every job submitted meanwhile (an
    // opening submits one per picture) only has it go back to waiting, and
    // on a machine of few processors takes a processor from the opening.
    bool wake = true;
    {
        std::lock_guard guard(wakeMutex_);
        wake = !workerWaitsOutHold_;
    }
    if (wake) {
        wakeUp_.notify_one();
    }
    return id;
}

int JobSystem::ChooseQueue(double nowMs) {
    if (!queues_[2].Empty() && nowMs - queues_[2].lastServedMs >= kQueue2WaitMs) {
        return 2;
    }
    if (!queues_[1].Empty() && nowMs - queues_[1].lastServedMs >= kQueue1WaitMs) {
        return 1;
    }
    for (int i = 0; i < kQueueCount; ++i) {
        if (!queues_[i].Empty()) {
            return i;
        }
    }
    return -1;
}

void JobSystem::Hold(double forMs) {
    {
        std::lock_guard guard(wakeMutex_);
        held_ = true;
        holdUntilMs_ = clock_() + forMs;
    }
    // A worker waiting out an earlier hold waits for this one's end instead.
    wakeUp_.notify_all();
}

void JobSystem::Resume() {
    {
        std::lock_guard guard(wakeMutex_);
        held_ = false;
    }
    wakeUp_.notify_all();
}

void JobSystem::WorkerLoop() {
    // When the worker began to wait for a hold to end, if it did.
    bool waitedForHold = false;
    double heldSinceMs = 0.0;
    while (running_.load()) {
        std::unique_lock lock(wakeMutex_);
        const double nowMs = clock_();
        if (held_ && nowMs < holdUntilMs_) {
            if (!waitedForHold) {
                waitedForHold = true;
                heldSinceMs = nowMs;
            }
            // Resume wakes the worker; the hold's end does not. Jobs
            // submitted meanwhile do not either (see Submit).
            const double leftMs = std::min(holdUntilMs_ - nowMs, static_cast<double>(kIdleWaitMs));
            workerWaitsOutHold_ = true;
            wakeUp_.wait_for(lock, std::chrono::milliseconds(static_cast<int>(std::ceil(leftMs))));
            workerWaitsOutHold_ = false;
            continue;
        }
        held_ = false;
        if (waitedForHold) {
            // A queue ages only while the worker may serve it: after a hold
            // the queues are served in the order they would have been.
            for (JobQueue& queue : queues_) {
                queue.lastServedMs += nowMs - heldSinceMs;
            }
            waitedForHold = false;
        }
        const int chosen = ChooseQueue(nowMs);
        if (chosen < 0) {
            wakeUp_.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs));
            continue;
        }
        lock.unlock();
        if (std::unique_ptr<detail::JobHolderBase> job = queues_[chosen].Pop()) {
            RunOnWorker(std::move(job));
        }
        queues_[chosen].lastServedMs = clock_();
    }
    DiscardAll();
}

void JobSystem::RunOnWorker(std::unique_ptr<detail::JobHolderBase> job) {
    if (!job->IsCancelled()) {
        {
            std::lock_guard guard(idsLock_);
            currentJob_ = job.get();
        }
        try {
            job->Execute();
        } catch (...) {
            // Typed holders catch their own failures; this keeps the worker
            // alive for any other holder, whose completion still runs.
            detail::LogJobFailure(job->id, std::current_exception());
        }
        std::lock_guard guard(idsLock_);
        currentJob_ = nullptr;
    }
    if (!job->IsCancelled()) {
        completed_.Push(std::move(job));
        return;
    }
    Forget(job->id);
}

void JobSystem::Forget(int32_t id) {
    std::lock_guard guard(idsLock_);
    jobsById_.erase(id);
}

void JobSystem::DiscardAll() {
    for (JobQueue& queue : queues_) {
        queue.Clear();
    }
    completed_.Clear();
    std::lock_guard guard(idsLock_);
    jobsById_.clear();
}

IJobSystem& GetJobSystem() {
    static JobSystem jobSystem;
    return jobSystem;
}

}  // namespace zavra
