#include "foundation/Service.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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

}  // namespace service_test
}  // namespace zavra
