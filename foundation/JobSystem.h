#pragma once
// Slow work (decoding, tessellation, file writing) runs on one worker thread;
// each job's completion function runs later on the frame thread, inside
// IJobSystem::ProcessCompleted. A job is a detail::JobHolder that carries its
// input, its result and its completion; submitting it returns an integer id
// with which it can be cancelled at any stage. A cancelled job's completion
// never runs.
//
// Threads: Submit, Cancel, IsDone, ProcessCompleted, the counts, Start and
// Stop are called on the frame thread; IsDone may also be called by a running
// job (with its own id) to notice that it was cancelled.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace zavra {

class MemoryStream;

namespace detail {

// What the job system sees of a job.
class JobHolderBase {
public:
    virtual ~JobHolderBase() = default;

    // The byte form of the input and of the result, for job systems that pass
    // them between processes; the worker-thread system never calls these.
    virtual int32_t GetInputSize() = 0;
    virtual bool WriteInput(MemoryStream& stream) = 0;
    virtual void SetResult(const void* bytes, int32_t length) = 0;

    // Worker thread: runs the job and keeps its result.
    virtual void Execute() = 0;
    // Frame thread: hands the result to the completion function.
    virtual void Complete() = 0;

    void Cancel() { cancelled.store(true); }
    bool IsCancelled() const { return cancelled.load(); }

    int32_t id = 0;
    std::atomic<bool> cancelled{false};
};

// Reports a job function that threw; the holder then completes with the job
// type's failure result.
void LogJobFailure(int32_t id, const std::exception_ptr& error);

// A job type T provides:
//   using Input = ...; using Result = ...;
//   static Result Execute(int32_t id, Input input);              worker thread
//   static int32_t GetInputSize(const Input&);
//   static bool WriteInput(MemoryStream&, const Input&);
//   static Result ReadResult(const void* bytes, int32_t length);
// and, when a value-initialised Result does not mean failure,
//   static Result Failure();
// which is the result a completion receives when Execute throws.
template <typename T>
class JobHolder final : public JobHolderBase {
public:
    using Input = typename T::Input;
    using Result = typename T::Result;
    using Completion = std::function<void(int32_t id, Result result)>;

    JobHolder(Input input, Completion completion)
        : input_(std::move(input)), completion_(std::move(completion)) {}

    int32_t GetInputSize() override { return T::GetInputSize(input_); }
    bool WriteInput(MemoryStream& stream) override { return T::WriteInput(stream, input_); }
    void SetResult(const void* bytes, int32_t length) override { result_ = T::ReadResult(bytes, length); }

    void Execute() override {
        started_.store(true);
        try {
            result_ = T::Execute(id, std::move(input_));
        } catch (...) {
            LogJobFailure(id, std::current_exception());
            result_ = FailureResult();
        }
    }

    // An empty completion raises std::bad_function_call.
    void Complete() override { completion_(id, std::move(result_)); }

    bool HasStarted() const { return started_.load(); }

private:
    static Result FailureResult() {
        if constexpr (requires { { T::Failure() } -> std::convertible_to<Result>; }) {
            return T::Failure();
        } else {
            return Result{};
        }
    }

    Input input_;
    std::atomic<bool> started_{false};
    Result result_{};
    Completion completion_;
};

}  // namespace detail

template <typename T>
std::unique_ptr<detail::JobHolderBase> MakeJobHolder(typename T::Input input,
                                                     typename detail::JobHolder<T>::Completion completion) {
    return std::make_unique<detail::JobHolder<T>>(std::move(input), std::move(completion));
}

class IJobSystem {
public:
    virtual ~IJobSystem() = default;

    // Starts the worker thread. Throws std::system_error ("thread constructor
    // failed") when the thread cannot be created. Call only while stopped.
    virtual void Start() = 0;
    // Ends the worker and discards every queued, running and completed job
    // without running its completion. Does nothing while stopped.
    virtual void Stop() = 0;

    // Ids of 0 or less and unknown ids are ignored.
    virtual void Cancel(int32_t id) = 0;
    // True once the job is finished, discarded or cancelled, and for ids that
    // were never issued.
    virtual bool IsDone(int32_t id) = 0;

    // Runs completion functions in the order their jobs finished until
    // budgetMs have passed; at least one runs when any is waiting, whatever
    // the budget. Returns how many ran.
    virtual int32_t ProcessCompleted(double budgetMs) = 0;

    virtual int32_t GetPendingCount() = 0;
    virtual int32_t GetCompletedCount() = 0;

    // Queues 0 (served first), 1 and 2. Takes ownership of the holder and
    // returns its id (from 1 up); 0 when the queue or the holder is invalid.
    // `kind` is the job type's registered id, carried for other job systems.
    virtual int32_t Submit(int32_t queue, std::unique_ptr<detail::JobHolderBase> job, int32_t kind) = 0;

    // Starts no queued job for `forMs` milliseconds, or until Resume, for a
    // moment when the caller needs every processor (a document's first
    // frame): a job already running goes on, and jobs are submitted,
    // cancelled and completed as ever. A later hold replaces an earlier
    // one. A job system that cannot hold its jobs runs them as before.
    virtual void Hold(double /*forMs*/) {}
    // Ends the hold at once.
    virtual void Resume() {}
};

class JobSystem final : public IJobSystem {
public:
    // Milliseconds; only differences matter. Tests pass their own clock.
    using Clock = std::function<double()>;

    static constexpr int kQueueCount = 3;
    // A queue not served for this long is taken before the higher ones.
    static constexpr double kQueue1WaitMs = 100.0;
    static constexpr double kQueue2WaitMs = 2000.0;
    // The idle worker looks again after this long even without a wake-up.
    static constexpr int kIdleWaitMs = 100;

    JobSystem();
    explicit JobSystem(Clock clock);
    ~JobSystem() override;

    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;

    void Start() override;
    void Stop() override;
    void Cancel(int32_t id) override;
    bool IsDone(int32_t id) override;
    int32_t ProcessCompleted(double budgetMs) override;
    int32_t GetPendingCount() override;
    int32_t GetCompletedCount() override;
    int32_t Submit(int32_t queue, std::unique_ptr<detail::JobHolderBase> job, int32_t kind) override;
    void Hold(double forMs) override;
    void Resume() override;

private:
    struct JobQueue {
        std::mutex lock;
        std::deque<std::unique_ptr<detail::JobHolderBase>> jobs;
        double lastServedMs = 0.0;  // touched by Start (worker absent) and the worker only

        void Push(std::unique_ptr<detail::JobHolderBase> job);
        std::unique_ptr<detail::JobHolderBase> Pop();
        bool Empty();
        int32_t Size();
        void Clear();
    };

    void WorkerLoop();
    int ChooseQueue(double nowMs);
    void RunOnWorker(std::unique_ptr<detail::JobHolderBase> job);
    void Forget(int32_t id);
    void DiscardAll();

    Clock clock_;
    JobQueue queues_[kQueueCount];
    JobQueue completed_;
    std::atomic<bool> running_{false};
    std::unique_ptr<std::thread> worker_;
    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    // The hold's end on clock_; under wakeMutex_.
    bool held_ = false;
    double holdUntilMs_ = 0.0;
    // The worker waits, at most until the hold's end, for the hold to pass;
    // under wakeMutex_.
    bool workerWaitsOutHold_ = false;
    // Read and written only under idsLock_, so that Stop can cancel the running
    // job while the worker cannot yet delete it.
    detail::JobHolderBase* currentJob_ = nullptr;
    int32_t nextId_ = 1;
    std::mutex idsLock_;
    std::unordered_map<int32_t, detail::JobHolderBase*> jobsById_;
};

// The process-wide job system, on the wall clock.
IJobSystem& GetJobSystem();

}  // namespace zavra
