#include "render/image/MipmapHelper.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <vector>

#include "foundation/File.h"
#include "render/image/MipmapChain.h"

namespace zavra::render {
namespace {

// The file is read this many bytes at a time; the helper turns to a chain's
// pages only while the decoder has this many bytes read ahead of it (about
// twenty milliseconds of decoding).
constexpr size_t kReadBlock = size_t{256} << 10;
constexpr size_t kReadLead = size_t{1} << 20;

}  // namespace

namespace {

// The idle helpers. Shared with every helper handed out, so that one given
// back after the process's static objects are gone still finds it.
struct Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<MipmapHelper>> idle;
    int started = 0;
    // A thread could not be started: not asked for again, the reason
    // (thread limit, memory) rarely goes away between two pictures.
    bool unavailable = std::thread::hardware_concurrency() < 2;
};

const std::shared_ptr<Pool>& ThePool() {
    static const std::shared_ptr<Pool> pool = std::make_shared<Pool>();
    return pool;
}

std::unique_ptr<MipmapHelper> StartHelper(Pool& pool) {
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        if (!pool.idle.empty()) {
            std::unique_ptr<MipmapHelper> helper = std::move(pool.idle.back());
            pool.idle.pop_back();
            return helper;
        }
        if (pool.unavailable || pool.started >= MipmapHelper::kPoolSize) {
            return nullptr;
        }
        ++pool.started;
    }
    std::unique_ptr<MipmapHelper> helper = MipmapHelper::Start();
    if (!helper) {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        --pool.started;
        pool.unavailable = true;
    }
    return helper;
}

}  // namespace

std::unique_ptr<MipmapHelper> MipmapHelper::Start() {
    try {
        auto helper = std::make_unique<MipmapHelper>();
        helper->thread_ = std::thread([raw = helper.get()] { raw->Run(); });
        return helper;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

std::shared_ptr<MipmapHelper> MipmapHelper::ForThisThread() {
    thread_local std::weak_ptr<MipmapHelper> held;
    if (std::shared_ptr<MipmapHelper> helper = held.lock()) {
        return helper;
    }
    std::shared_ptr<Pool> pool = ThePool();
    std::unique_ptr<MipmapHelper> helper = StartHelper(*pool);
    if (!helper) {
        return nullptr;
    }
    std::shared_ptr<MipmapHelper> lent(helper.release(), [pool](MipmapHelper* returned) {
        returned->DropBuffer();
        const std::lock_guard<std::mutex> lock(pool->mutex);
        pool->idle.emplace_back(returned);
    });
    held = lent;
    return lent;
}

MipmapHelper::~MipmapHelper() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool MipmapHelper::Serve(MipmapChain& chain) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (chain_ != nullptr) {
            return false;
        }
        chain_ = &chain;
        releasing_ = false;
    }
    wake_.notify_all();
    return true;
}

void MipmapHelper::Release(const MipmapChain& chain) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (chain_ != &chain) {
        return;
    }
    releasing_ = true;
    wake_.notify_all();
    left_.wait(lock, [&] { return chain_ != &chain; });
}

void MipmapHelper::Nap(std::chrono::microseconds time) {
    if (ReadNext(true)) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, time, [this] { return releasing_; });
}

void MipmapHelper::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || chain_ != nullptr || !readEnded_.load(); });
        if (quit_) {
            return;
        }
        if (chain_ == nullptr) {
            lock.unlock();
            ReadNext(true);
            lock.lock();
            continue;
        }
        MipmapChain* chain = chain_;
        lock.unlock();
        chain->HelperLoop(*this);
        lock.lock();
        chain_ = nullptr;
        releasing_ = false;
        left_.notify_all();
    }
}

const uint8_t* MipmapHelper::StartReading(File& file, size_t size, size_t first) {
    if (size == 0 || size > kMaxReadAhead) {
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock(readMutex_);
        if (reading_) {
            return nullptr;
        }
        if (capacity_ < size) {
            buffer_.reset(static_cast<uint8_t*>(std::malloc(size)));
            capacity_ = buffer_ ? size : 0;
            if (!buffer_) {
                return nullptr;
            }
        }
        first = std::min(first, size);
        const int32_t got = first > 0 ? file.Read(buffer_.get(), static_cast<int32_t>(first)) : 0;
        const size_t read = got > 0 ? static_cast<size_t>(got) : 0;
        reading_ = true;
        file_ = &file;
        fileSize_ = size;
        used_.store(0);
        readBytes_.store(read);
        readEnded_.store(read < first || read == size);
    }
    // Under the lock, so that the thread is either waiting already or sees
    // the new file when it next looks.
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
    return buffer_.get();
}

size_t MipmapHelper::WaitForBytes(size_t from) {
    used_.store(from);
    while (readBytes_.load() <= from && !readEnded_.load()) {
        ReadBlock();
    }
    return readBytes_.load();
}

void MipmapHelper::DropBuffer() {
    const std::lock_guard<std::mutex> lock(readMutex_);
    if (!reading_) {
        buffer_.reset();
        capacity_ = 0;
    }
}

bool MipmapHelper::HoldsBuffer() {
    const std::lock_guard<std::mutex> lock(readMutex_);
    return buffer_ != nullptr;
}

void MipmapHelper::StopReading() {
    const std::lock_guard<std::mutex> lock(readMutex_);
    reading_ = false;
    file_ = nullptr;
    readEnded_.store(true);
}

bool MipmapHelper::ReadNext(bool always) {
    if (readEnded_.load() || (!always && readBytes_.load() >= used_.load() + kReadLead)) {
        return false;
    }
    return ReadBlock();
}

// Either thread: the next block, under the lock. A short read is the end of
// the file (or a failure, which ends the file early too).
bool MipmapHelper::ReadBlock() {
    const std::lock_guard<std::mutex> lock(readMutex_);
    if (file_ == nullptr || readEnded_.load()) {
        return false;
    }
    const size_t read = readBytes_.load();
    const size_t want = std::min(kReadBlock, fileSize_ - read);
    const int32_t got = file_->Read(buffer_.get() + read, static_cast<int32_t>(want));
    const size_t now = read + (got > 0 ? static_cast<size_t>(got) : 0);
    readBytes_.store(now);
    if (now - read < want || now == fileSize_) {
        readEnded_.store(true);
        file_ = nullptr;
    }
    return true;
}

}  // namespace zavra::render
