/*
 * Holds the process-wide table of service factories and weakly cached instances. A lookup takes
 * the lock twice: once to find a live instance or copy the factory, and again, after the factory
 * has run, to store the result.
 */
#include "foundation/Service.h"

#include <mutex>
#include <utility>

namespace zavra {

ServicesImpl& ServicesImpl::Get() {
    static ServicesImpl registry;
    return registry;
}

void ServicesImpl::Register(int32_t& id, Factory factory) {
    const std::lock_guard lock(mutex_);
    RegisterLocked(id, std::move(factory));
}

void ServicesImpl::RegisterLocked(int32_t& id, Factory factory) {
    if (id == -1) {
        // Entries are not erased, so the count is the next free id: 0, then 1.
        id = static_cast<int32_t>(factories_.size());
    }
    factories_[id] = std::move(factory);
}

std::shared_ptr<detail::Service> ServicesImpl::Get(int32_t& id, MakeDefault makeDefault) {
    Factory make;
    int32_t key = -1;
    {
        const std::lock_guard lock(mutex_);
        if (id == -1) {
            if (makeDefault == nullptr) {
                return nullptr;
            }
            RegisterLocked(id, makeDefault);
        }
        // The id may be read only under the lock, so the second half works with this copy.
        key = id;
        const auto cached = instances_.find(key);
        if (cached != instances_.end()) {
            if (std::shared_ptr<detail::Service> live = cached->second.lock()) {
                return live;
            }
        }
        const auto factory = factories_.find(key);
        if (factory == factories_.end()) {
            return nullptr;
        }
        // Copied, and called without the lock: the factory may register or
        // look up services itself.
        make = factory->second;
    }
    // Declared before the lock below, so an instance that loses the race is released after the
    // mutex is.
    std::shared_ptr<detail::Service> made = make();
    const std::lock_guard lock(mutex_);
    std::weak_ptr<detail::Service>& cached = instances_[key];
    if (std::shared_ptr<detail::Service> live = cached.lock()) {
        return live;  // another thread's, stored while this one was made
    }
    cached = made;
    return made;
}

}  // namespace zavra
