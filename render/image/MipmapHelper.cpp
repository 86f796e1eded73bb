#include "render/image/MipmapHelper.h"

#include <system_error>

#include "render/image/MipmapChain.h"

namespace zavra::render {

std::shared_ptr<MipmapHelper> MipmapHelper::ForThisThread() {
    // A thread that could not be started is not asked for again: the reason
    // (thread limit, memory) rarely goes away between two pictures.
    thread_local std::shared_ptr<MipmapHelper> helper;
    thread_local bool unavailable = std::thread::hardware_concurrency() < 2;
    if (helper || unavailable) {
        return helper;
    }
    try {
        auto started = std::make_shared<MipmapHelper>();
        started->thread_ = std::thread([raw = started.get()] { raw->Run(); });
        helper = std::move(started);
    } catch (const std::system_error&) {
        unavailable = true;
    } catch (const std::bad_alloc&) {
        unavailable = true;
    }
    return helper;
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
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, time, [this] { return releasing_; });
}

void MipmapHelper::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || chain_ != nullptr; });
        if (chain_ == nullptr) {
            return;  // quit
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

}  // namespace zavra::render
