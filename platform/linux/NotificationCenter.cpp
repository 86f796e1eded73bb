#include "platform/linux/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace zavra::platform {

struct NotificationCenter::Entry {
    NotificationCenter* center = nullptr;
    std::string name;
    const void* sender = nullptr;
    Callback callback;
    // Held while the callback runs and while the entry is removed, so a
    // removal waits for a delivery on another thread; recursive, so an
    // observer may remove itself from inside its callback.
    std::recursive_mutex delivery;
    bool removed = false;
};

double Notification::NumberValue(const std::string& key) const {
    const auto found = userInfo.find(key);
    if (found == userInfo.end()) return 0.0;
    if (const auto* d = std::get_if<double>(&found->second)) return *d;
    if (const auto* i = std::get_if<int64_t>(&found->second)) return static_cast<double>(*i);
    return 0.0;
}

int64_t Notification::IntegerValue(const std::string& key) const {
    const auto found = userInfo.find(key);
    if (found == userInfo.end()) return 0;
    if (const auto* i = std::get_if<int64_t>(&found->second)) return *i;
    if (const auto* d = std::get_if<double>(&found->second)) {
        // Out-of-range and NaN doubles have no integer; they read as 0.
        if (*d > -9.2e18 && *d < 9.2e18) return static_cast<int64_t>(*d);
    }
    return 0;
}

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        Reset();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void NotificationCenter::Token::Reset() {
    if (!entry_) return;
    {
        std::lock_guard lock(entry_->center->mutex_);
        std::erase(entry_->center->entries_, entry_);
    }
    {
        std::lock_guard delivery(entry_->delivery);
        entry_->removed = true;
        entry_->callback = nullptr;
    }
    // The last owner frees the entry, and its mutex with it: never while
    // the mutex is held.
    entry_.reset();
}

NotificationCenter& NotificationCenter::Default() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::AddObserver(const std::string& name, const void* sender,
                                                          Callback callback) {
    auto entry = std::make_shared<Entry>();
    entry->center = this;
    entry->name = name;
    entry->sender = sender;
    entry->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    return Token(std::move(entry));
}

void NotificationCenter::Post(const std::string& name, const void* sender, NotificationInfo userInfo) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry->name == name && (entry->sender == nullptr || entry->sender == sender)) {
                targets.push_back(entry);
            }
        }
    }
    const Notification notification{name, sender, std::move(userInfo)};
    for (const auto& entry : targets) {
        std::lock_guard delivery(entry->delivery);
        if (!entry->removed && entry->callback) {
            // A copy: the callback may remove its own registration.
            Callback callback = entry->callback;
            callback(notification);
        }
    }
}

}  // namespace zavra::platform
