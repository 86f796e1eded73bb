#pragma once
// Published values and their observers. The viewer publishes its loading
// status and download counts, the navigation systems their path position and
// in-flight flag; the shell's viewer bridge and the viewer itself follow them.
//
// An Observable<T> owns its observers and calls them, in the order they were
// added, each time its value changes; setting an equal value calls nobody.
// Only the owner of an observable sets its value.
//
// Threads: set and notified on the frame thread, synchronously inside the
// operation that changed the value; nothing is queued. An observer that needs
// another thread hands the value over itself.
//
// Re-entrance: an observer may, from inside its Notify, add observers (they
// hear the next change, not the one in progress), remove itself or others, or
// have the owner clear the whole list. A removed observer is not called again
// and is destroyed only once the notification in progress has ended, so an
// observer is never destroyed while its own Notify runs.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zavra {

template <typename T>
class Observer {
public:
    virtual void Notify(const T& value) = 0;
    virtual ~Observer() = default;
};

// An observer whose function object is chosen where it is made.
template <typename T, typename F>
class StaticObserver : public Observer<T> {
public:
    explicit StaticObserver(F function) : function_(std::move(function)) {}
    void Notify(const T& value) override { function_(value); }

private:
    F function_;
};

// An observer over a general function, filled at run time (the shell's viewer
// bridge). An empty function raises std::bad_function_call when notified.
template <typename T>
class DynamicObserver : public Observer<T> {
public:
    using Function = std::function<void(const T&)>;

    DynamicObserver() = default;
    explicit DynamicObserver(Function function) : function_(std::move(function)) {}
    void SetFunction(Function function) { function_ = std::move(function); }
    void Notify(const T& value) override { function_(value); }

private:
    Function function_;
};

// Makes a StaticObserver over `function` with its type deduced.
template <typename T, typename F>
std::unique_ptr<Observer<T>> MakeObserver(F function) {
    return std::make_unique<StaticObserver<T, F>>(std::move(function));
}

template <typename T>
class Observable {
public:
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& Get() const { return value_; }

    // Takes ownership; returns the observer for a later RemoveObserver. A null
    // observer is ignored.
    Observer<T>* AddObserver(std::unique_ptr<Observer<T>> observer) {
        Observer<T>* raw = observer.get();
        if (raw != nullptr) {
            observers_.push_back(std::move(observer));
        }
        return raw;
    }

    // Stores `value` and notifies every observer, in order, with the stored
    // value, unless it equals (==) the current value.
    void Set(const T& value) {
        if (value_ == value) {
            return;
        }
        value_ = value;
        NotifyAll();
    }

    // Destroys one observer; an observer this observable does not hold
    // changes nothing.
    void RemoveObserver(const Observer<T>* observer) {
        auto it = std::find_if(observers_.begin(), observers_.end(),
                               [observer](const auto& held) { return held.get() == observer; });
        if (it != observers_.end()) {
            Retire(*it);
        }
        CompactUnlessNotifying();
    }

    void ClearObservers() {
        for (auto& held : observers_) {
            Retire(held);
        }
        CompactUnlessNotifying();
    }

    size_t GetObserverCount() const {
        return static_cast<size_t>(
            std::count_if(observers_.begin(), observers_.end(), [](const auto& held) { return held != nullptr; }));
    }

private:
    void NotifyAll() {
        ++depth_;
        // Observers added meanwhile sit past `count` and hear the next change.
        const size_t count = observers_.size();
        for (size_t i = 0; i < count; ++i) {
            if (observers_[i] != nullptr) {
                observers_[i]->Notify(value_);
            }
        }
        --depth_;
        CompactUnlessNotifying();
    }

    // The slot empties, so indices of a notification in progress stay valid;
    // the observer dies when no notification runs any more.
    void Retire(std::unique_ptr<Observer<T>>& held) {
        if (held != nullptr) {
            retired_.push_back(std::move(held));
        }
    }

    void CompactUnlessNotifying() {
        if (depth_ != 0) {
            return;
        }
        observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
        std::vector<std::unique_ptr<Observer<T>>> dying = std::move(retired_);
        retired_.clear();
    }

    std::vector<std::unique_ptr<Observer<T>>> observers_;
    std::vector<std::unique_ptr<Observer<T>>> retired_;
    int depth_ = 0;
    T value_;
};

}  // namespace zavra
