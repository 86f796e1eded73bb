#include "foundation/Service.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zavra {
namespace service_test {

// Each test uses its own service types: ids and factories are process-wide.

struct Counted : Service<Counted, true> {
    Counted() { ++made; }
    static inline int made = 0;
};

TEST(ServiceTest, DefaultFactoryServiceLivesAsLongAsItsHolders) {
    EXPECT_EQ(Counted::Id(), -1);
    std::shared_ptr<Counted> first = Counted::Get();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(Counted::Id(), -1);
    std::shared_ptr<Counted> again = Counted::Get();
    EXPECT_EQ(again, first);
    EXPECT_EQ(Counted::made, 1);

    first.reset();
    again.reset();
    std::shared_ptr<Counted> fresh = Counted::Get();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Counted::made, 2);
}

struct NeverRegistered : Service<NeverRegistered, false> {};

TEST(ServiceTest, UnregisteredServiceIsEmptyAndGetsNoId) {
    EXPECT_EQ(NeverRegistered::Get(), nullptr);
    EXPECT_EQ(NeverRegistered::Id(), -1);
}

struct First : Service<First, false> {
    explicit First(std::string n) : name(std::move(n)) {}
    std::string name;
};
struct Second : Service<Second, false> {};

TEST(ServiceTest, IdsFollowRegistrationOrderAndReRegistrationReplacesTheFactory) {
    auto old = std::make_shared<First>("old");
    First::Register([old] { return old; });
    Second::Register([] { return std::make_shared<Second>(); });
    const int32_t firstId = First::Id();
    EXPECT_GE(firstId, 0);
    EXPECT_EQ(Second::Id(), firstId + 1);

    std::shared_ptr<First> live = First::Get();
    ASSERT_EQ(live, old);

    // The id stays; the live instance of the old factory is still served ...
    First::Register([] { return std::make_shared<First>("new"); });
    EXPECT_EQ(First::Id(), firstId);
    EXPECT_EQ(First::Get()->name, "old");

    // ... until nobody holds it any more.
    live.reset();
    old.reset();
    ASSERT_NE(First::Get(), nullptr);
    EXPECT_EQ(First::Get()->name, "new");
}

struct Host : Service<Host, false> {};

TEST(ServiceTest, HostLikeServiceIsTheOwnersObjectUntilTheOwnerLetsGo) {
    static std::shared_ptr<Host> platformHost;
    platformHost = std::make_shared<Host>();
    Host::Register([] { return platformHost; });

    EXPECT_EQ(Host::Get(), platformHost);
    EXPECT_EQ(Host::Get(), Host::Get());

    std::shared_ptr<Host> stillHeld = Host::Get();
    platformHost.reset();  // the platform layer shuts down
    EXPECT_EQ(Host::Get(), stillHeld);
    stillHeld.reset();
    EXPECT_EQ(Host::Get(), nullptr);
}

// An object the application owns and shares, such as its settings: every
// lookup gives the owner's object, so changes through it are the owner's.
struct Settings : Service<Settings, false> {
    double springFactor = 0.1;
};

TEST(ServiceTest, SharedOwnersObjectSeesChangesMadeThroughTheService) {
    auto owned = std::make_shared<Settings>();
    Settings::Register([owned] { return owned; });
    Settings::Get()->springFactor = 0.25;
    EXPECT_EQ(owned->springFactor, 0.25);
}

struct Odd : Service<Odd, false> {};
struct Other : Service<Other, false> {};

TEST(ServiceTest, FactoriesGivingNothingOrTheWrongTypeYieldEmpty) {
    struct Case {
        std::string name;
        ServicesImpl::Factory factory;
    };
    const Case cases[] = {
        {"empty result", [] { return std::shared_ptr<detail::Service>(); }},
        {"another service type", [] { return std::make_shared<Other>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Odd::Register(c.factory);
        EXPECT_EQ(Odd::Get(), nullptr);
    }
}

struct Broken : Service<Broken, false> {};

TEST(ServiceTest, FactoryEntryWithoutCallableRaisesBadFunctionCall) {
    Broken::Register(ServicesImpl::Factory());
    EXPECT_THROW(Broken::Get(), std::bad_function_call);
}

// Threads that look services up while others look up services of their own for
// the first time, as the image jobs look up the platform for every file while
// the frame thread meets the viewer's settings late. Each round, every thread
// asks for every one of many default-factory services, none alive at the
// start: all of them get the one instance of each, of the right type, and the
// service registered before the threads started is found all along. Without
// the registry's lock a plain build fails this too (threads that each made and
// kept an instance of their own), and a ThreadSanitizer build reports the
// races on the registry's maps.
template <size_t N>
struct Numbered : Service<Numbered<N>, true> {};
struct Settled : Service<Settled, false> {};

using Lookup = std::shared_ptr<detail::Service> (*)();

template <size_t... N>
constexpr std::array<Lookup, sizeof...(N)> NumberedLookups(std::index_sequence<N...>) {
    return {[]() -> std::shared_ptr<detail::Service> { return Numbered<N>::Get(); }...};
}

TEST(ServiceTest, ThreadsLookingUpAndRegisteringAtOnceShareOneInstanceOfEach) {
    constexpr size_t kServices = 47;  // prime: every order below visits each one
    constexpr size_t kThreads = 4;
    constexpr int kRounds = 40;
    constexpr std::array<Lookup, kServices> lookups = NumberedLookups(std::make_index_sequence<kServices>());
    const auto settled = std::make_shared<Settled>();
    Settled::Register([settled] { return settled; });

    // found[thread][service], for the round under way.
    std::vector<std::vector<std::shared_ptr<detail::Service>>> found(
        kThreads, std::vector<std::shared_ptr<detail::Service>>(kServices));
    std::atomic<int> settledMissed{0};
    std::atomic<int> wrong{0};
    int round = 0;
    // Between rounds, one thread checks the round and lets every instance go.
    std::barrier roundDone(static_cast<std::ptrdiff_t>(kThreads), [&]() noexcept {
        for (size_t service = 0; service < kServices; ++service) {
            for (size_t thread = 0; thread < kThreads; ++thread) {
                if (found[thread][service] == nullptr || found[thread][service] != found[0][service]) ++wrong;
            }
        }
        for (auto& row : found) {
            for (auto& instance : row) instance.reset();
        }
        ++round;
    });
    std::vector<std::thread> threads;
    for (size_t thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int r = 0; r < kRounds; ++r) {
                // Each thread in an order of its own, so that first look-ups
                // of one service meet look-ups and first look-ups of others.
                for (size_t i = 0; i < kServices; ++i) {
                    const size_t service = (i * (2 * thread + 1) + thread * 7) % kServices;
                    found[thread][service] = lookups[service]();
                    if (Settled::Get() != settled) ++settledMissed;
                }
                roundDone.arrive_and_wait();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(round, kRounds);
    EXPECT_EQ(wrong.load(), 0) << "look-ups that gave no instance or another thread's other one";
    EXPECT_EQ(settledMissed.load(), 0);
}

}  // namespace service_test
}  // namespace zavra
