#pragma once
// The thread that works beside a decoder on a large mipmap chain (faulting the
// levels' fresh pages in ahead of the rows, halving the rows delivered; see
// MipmapChain) and reads the picture's file ahead of the decoder into a
// buffer of its own, so that the decoder's thread neither copies the file nor
// waits for the kernel. Helpers come from one small pool for the whole
// process (kPoolSize threads at most, started on first need and then kept
// waiting, so that a helper's work begins a few microseconds after Begin
// instead of after a thread has been created and scheduled, a hundred rows
// into the picture); a decoding thread holds one only while it decodes.
//
// Ownership: a decode holds its helper through the references that
// ForThisThread hands out (the JPEG decoder's read-ahead and the chain share
// one: the calling thread gets the helper it already holds); when the last
// of them lets go the helper frees its read buffer and goes back to the pool,
// so a thread that has finished decoding keeps neither a thread nor a
// buffer. The pool's idle threads are stopped and joined at the exit of the
// process; a helper still held then is stopped when its last user lets go.
// A helper serves one chain and reads one file at a time: a second chain
// begun on the same thread while the first still has it works alone, a
// second file is read by its decoder.
// Failure: where no thread can be started (or the machine has one core),
// or every helper of the pool is at work for other threads, ForThisThread
// gives null and chains do all the work on the decoder's thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace zavra {
class File;
}

namespace zavra::render {

class MipmapChain;

class MipmapHelper {
public:
    // Helpers the process runs at most: one for each thread that decodes large
    // pictures at the same time (the image jobs' worker, the frame thread).
    static constexpr int kPoolSize = 2;

    // The helper the calling thread holds, or an idle one of the pool (started
    // if the pool has fewer than kPoolSize); null when there is none to have.
    // It is the thread's until the last reference is dropped.
    static std::shared_ptr<MipmapHelper> ForThisThread();
    // A helper with its thread running, outside the pool; null when no thread
    // can be started.
    static std::unique_ptr<MipmapHelper> Start();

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
    // Reads a part of the file first when the decoder's lead is short, else
    // sleeps as above.
    void Nap(std::chrono::microseconds time);

    // Files larger than this are read by their decoder, a block at a time.
    // The buffer lives from StartReading until the helper goes back to the
    // pool.
    static constexpr size_t kMaxReadAhead = size_t{16} << 20;
    // The next `size` bytes of the file go into the helper's buffer: the first
    // `first` of them read here and now, the rest on the helper thread.
    // Returns the buffer, valid until StopReading; null (nothing read) when
    // the file is larger than kMaxReadAhead, another file is being read or
    // the buffer cannot grow. The file is the helper's until StopReading.
    const uint8_t* StartReading(File& file, size_t size, size_t first);
    // For the decoder: the count of bytes read once more than `from` are or
    // the read has ended (end of file, a failed read). Reads the next blocks
    // itself rather than wait when the helper has not got to them. The bytes
    // below `from` are the decoder's already.
    size_t WaitForBytes(size_t from);
    // The helper no longer touches the file or the buffer once it returns.
    void StopReading();
    // On the helper thread: reads the next block of the file when one is
    // being read and the decoder's lead is short, or whenever with `always`;
    // false when nothing was read.
    bool ReadNext(bool always);

    // Frees the read buffer; nothing is being read. For the pool.
    void DropBuffer();
    // Whether the read buffer is allocated (for tests of what a decode leaves).
    bool HoldsBuffer();

private:
    void Run();
    bool ReadBlock();

    std::mutex mutex_;
    std::condition_variable wake_;  // work, a release or the end for the thread
    std::condition_variable left_;  // the thread has left a chain
    MipmapChain* chain_ = nullptr;  // the chain served, if any
    bool releasing_ = false;
    bool quit_ = false;
    std::thread thread_;

    // The file being read ahead. Every read of it and every change of the
    // fields below but the atomics holds readMutex_; the bytes below
    // readBytes_ are final and read by the decoder without the lock.
    struct FreeBytes {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::mutex readMutex_;
    File* file_ = nullptr;
    size_t fileSize_ = 0;
    std::unique_ptr<uint8_t, FreeBytes> buffer_;
    size_t capacity_ = 0;
    std::atomic<size_t> readBytes_{0};
    bool reading_ = false;  // the buffer is a decoder's, from StartReading to StopReading
    std::atomic<size_t> used_{0};  // bytes the decoder has asked for so far
    std::atomic<bool> readEnded_{true};
};

}  // namespace zavra::render
