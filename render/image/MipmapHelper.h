#pragma once
// The thread that works beside a decoder on a large mipmap chain (faulting the
// levels' fresh pages in ahead of the rows, halving the rows delivered; see
// MipmapChain). One is kept for each thread that builds such chains, started
// on its first large picture and reused for every later one, so that its work
// begins a few microseconds after Begin instead of after a thread has been
// created and scheduled, a hundred rows into the picture.
//
// Ownership: the building thread holds its helper in a thread-local reference
// and a chain at work holds it too; the last of them to let go stops and joins
// the thread (the building thread's end, or the exit of the main thread), so
// no thread outlives its users. It serves one chain at a time: a second chain
// begun on the same thread while the first still has it works alone.
// Failure: where no thread can be started (or the machine has one core),
// ForThisThread gives null and chains do all the work on the decoder's thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zavra::render {

class MipmapChain;

class MipmapHelper {
public:
    // The calling thread's helper, started on first use; null without one.
    static std::shared_ptr<MipmapHelper> ForThisThread();

    MipmapHelper() = default;
    // Stops and joins the thread. No chain is served any more: each holds a
    // reference while it is.
    ~MipmapHelper();
    MipmapHelper(const MipmapHelper&) = delete;
    MipmapHelper& operator=(const MipmapHelper&) = delete;

    // The thread runs the chain's helper loop until it returns; false (and
    // nothing runs) while it serves another chain.
    bool Serve(MipmapChain& chain);
    // Wakes the thread from Nap and waits until it has left the chain's loop.
    // The chain has told its loop to return before calling this.
    void Release(const MipmapChain& chain);
    // For the chain's loop, on the helper thread: sleeps for at most `time`, less
    // when the chain is being released. Waiting with a time limit instead of
    // for a wake-up spares the decoder a system call for every band of rows.
    void Nap(std::chrono::microseconds time);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;  // work, a release or the end for the thread
    std::condition_variable left_;  // the thread has left a chain
    MipmapChain* chain_ = nullptr;  // the chain served, if any
    bool releasing_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace zavra::render
