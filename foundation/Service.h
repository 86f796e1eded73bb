#pragma once
// Process-wide services looked up by type. A service class T derives from
// Service<T, hasDefaultFactory>; T gets a small id on its first registration,
// and the registry maps ids to factories and to the instance now alive.
//
//   class HostInterface : public Service<HostInterface, false> { ... };
//   ServicesImpl::Get().Register(HostInterface::Id(), [] { return host; });
//   std::shared_ptr<HostInterface> h = HostInterface::Get();
//
// The registry never keeps a service alive: it caches only a weak reference,
// so a service lives as long as its holders or its factory keep it.
// Safe on any thread: the frame thread looks services up (some for the first
// time, well after start) while the job workers look up the platform for
// every file they touch. A factory runs outside the registry's lock, so it
// may register or look up services itself.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace zavra {

namespace detail {

// The common base of every service.
class Service {
public:
    virtual ~Service() = default;
};

}  // namespace detail

// Gives T one id, -1 until the registry assigns one; the registry reads and
// writes it only under its lock.
template <typename T, typename Base, typename Registry>
class StaticObjectId : public Base {
public:
    static int32_t& Id() { return id_; }

private:
    static inline int32_t id_ = -1;
};

class ServicesImpl {
public:
    using Factory = std::function<std::shared_ptr<detail::Service>()>;

    // Makes a new T on each call.
    template <typename T>
    struct DefaultFactory {
        std::shared_ptr<detail::Service> operator()() const { return std::make_shared<T>(); }
    };
    using MakeDefault = std::shared_ptr<detail::Service> (*)();

    static ServicesImpl& Get();

    // Assigns the next free id when `id` is -1, then makes `factory` the
    // factory of that id, replacing an earlier one. A live instance made by an
    // earlier factory is still returned until it dies.
    void Register(int32_t& id, Factory factory);

    template <typename T>
    void RegisterDefaultFactory() {
        Register(T::Id(), DefaultFactory<T>());
    }

    // The live instance of `id`, made by its factory when none is alive; empty
    // when the id has no factory or the factory returns empty. A registered
    // factory without a callable raises std::bad_function_call. When `id` is
    // still -1, `makeDefault` (if given) is registered as its factory first.
    // Threads that find no live instance at once may each make one; the first
    // stored is the one every caller gets while it lives.
    std::shared_ptr<detail::Service> Get(int32_t& id, MakeDefault makeDefault = nullptr);

private:
    void RegisterLocked(int32_t& id, Factory factory);

    std::mutex mutex_;
    std::map<int32_t, Factory> factories_;
    std::map<int32_t, std::weak_ptr<detail::Service>> instances_;
};

template <typename T, bool HasDefaultFactory>
class Service : public StaticObjectId<T, detail::Service, ServicesImpl> {
public:
    using Ids = StaticObjectId<T, detail::Service, ServicesImpl>;

    // The live T; for a service with a default factory, registers that factory
    // on first use. Empty when T was never registered or its factory gave
    // something that is not a T.
    static std::shared_ptr<T> Get() {
        ServicesImpl::MakeDefault makeDefault = nullptr;
        if constexpr (HasDefaultFactory) {
            makeDefault = [] { return ServicesImpl::DefaultFactory<T>()(); };
        }
        return std::dynamic_pointer_cast<T>(ServicesImpl::Get().Get(Ids::Id(), makeDefault));
    }

    // Registers a factory for T (assigning T's id on the way).
    static void Register(ServicesImpl::Factory factory) {
        ServicesImpl::Get().Register(Ids::Id(), std::move(factory));
    }
};

}  // namespace zavra
