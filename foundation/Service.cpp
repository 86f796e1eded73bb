#include "foundation/Service.h"

#include <utility>

namespace zavra {

ServicesImpl& ServicesImpl::Get() {
    static ServicesImpl registry;
    return registry;
}

void ServicesImpl::Register(int32_t& id, Factory factory) {
    if (id == -1) {
        id = static_cast<int32_t>(factories_.size());
    }
    factories_[id] = std::move(factory);
}

std::shared_ptr<detail::Service> ServicesImpl::Get(int32_t id) {
    std::weak_ptr<detail::Service>& cached = instances_[id];
    if (std::shared_ptr<detail::Service> live = cached.lock()) {
        return live;
    }
    auto factory = factories_.find(id);
    if (factory == factories_.end()) {
        return nullptr;
    }
    // Copied: the factory may register services itself.
    Factory make = factory->second;
    std::shared_ptr<detail::Service> made = make();
    instances_[id] = made;
    return made;
}

}  // namespace zavra
