#pragma once
// A publish-subscribe hub of named notifications with a small payload: the
// shell's components announce what happened (a button, a sound's start, a
// mute) and others listen without knowing each other. A notification has a
// name, a sender (an opaque address, compared only) and user information.
//
// Delivery is synchronous, on the posting thread, in registration order.
// Registering, removing and posting are safe from any thread. Removing an
// observer (dropping its token) waits for a delivery to it that runs on
// another thread, so after the token is gone the callback never runs again;
// an observer may drop its own token from inside its callback.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace zavra::platform {

using NotificationValue = std::variant<int64_t, double, bool, std::string>;
using NotificationInfo = std::map<std::string, NotificationValue>;

struct Notification {
    std::string name;
    const void* sender = nullptr;
    NotificationInfo userInfo;

    // The number under `key` as a double (integers converted); 0 when absent
    // or not a number.
    double NumberValue(const std::string& key) const;
    // The number under `key` as an integer (doubles truncated); 0 when absent.
    int64_t IntegerValue(const std::string& key) const;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;
    struct Entry;

    // Holds one registration; dropping or resetting it removes the observer.
    class Token {
    public:
        Token() = default;
        ~Token() { Reset(); }
        Token(Token&&) noexcept = default;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        void Reset();

    private:
        friend class NotificationCenter;
        explicit Token(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        std::shared_ptr<Entry> entry_;
    };

    // The process's hub.
    static NotificationCenter& Default();

    // Calls `callback` for every notification named `name` whose sender is
    // `sender`, or from any sender when `sender` is null.
    [[nodiscard]] Token AddObserver(const std::string& name, const void* sender, Callback callback);
    void Post(const std::string& name, const void* sender, NotificationInfo userInfo = {});

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace zavra::platform
