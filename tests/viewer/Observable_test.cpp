// Published values: observers hear a value only when it changes, in the order
// they were added, and the list survives observers that add or remove
// observers (themselves included) while they are being notified.
#include "viewer/Observable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zavra {
namespace observable_test {

using Calls = std::vector<std::string>;

// Records "name:value" and runs an optional action while notified; flags its
// own destruction so a test can see when it died.
class Probe : public Observer<int> {
public:
    Probe(std::string name, Calls& calls, bool* destroyed = nullptr)
        : name_(std::move(name)), calls_(calls), destroyed_(destroyed) {}
    ~Probe() override {
        if (destroyed_ != nullptr) *destroyed_ = true;
    }
    void Notify(const int& value) override {
        calls_.push_back(name_ + ":" + std::to_string(value));
        // A copy, so the action may replace itself while it runs.
        if (std::function<void()> run = action) run();
    }
    std::function<void()> action;

private:
    std::string name_;
    Calls& calls_;
    bool* destroyed_;
};

// Adds a probe and returns it, still owned by the observable.
Probe* AddProbe(Observable<int>& observable, const std::string& name, Calls& calls, bool* destroyed = nullptr) {
    auto probe = std::make_unique<Probe>(name, calls, destroyed);
    Probe* raw = probe.get();
    observable.AddObserver(std::move(probe));
    return raw;
}

TEST(Observable, NotifiesOnlyOnChangeInTheOrderObserversWereAdded) {
    Observable<int> status(0);
    Calls calls;
    AddProbe(status, "A", calls);
    AddProbe(status, "B", calls);
    status.Set(2);
    status.Set(2);
    status.Set(0);  // a reset is a change like any other
    status.Set(0);
    EXPECT_EQ(calls, (Calls{"A:2", "B:2", "A:0", "B:0"}));
    EXPECT_EQ(status.Get(), 0);
}

TEST(Observable, ObserversSeeTheStoredValue) {
    Observable<int> count(-1);
    int seen = -5;
    count.AddObserver(MakeObserver<int>([&](const int&) { seen = count.Get(); }));
    count.Set(0);  // starting at -1, the first count always reaches observers
    EXPECT_EQ(seen, 0);
}

TEST(Observable, EmptyDynamicObserverFailsOnTheFirstChangeNotWhenAdded) {
    Observable<bool> inFlight(false);
    EXPECT_NO_THROW(inFlight.AddObserver(std::make_unique<DynamicObserver<bool>>()));
    EXPECT_THROW(inFlight.Set(true), std::bad_function_call);
}

TEST(Observable, DynamicObserverCallsItsFunction) {
    Observable<std::string> text("");
    std::string got;
    auto observer = std::make_unique<DynamicObserver<std::string>>();
    observer->SetFunction([&](const std::string& v) { got = v; });
    text.AddObserver(std::move(observer));
    text.Set("loaded");
    EXPECT_EQ(got, "loaded");
}

TEST(Observable, ObserverAddedDuringNotificationHearsTheNextChange) {
    Observable<int> value(0);
    Calls calls;
    Probe* a = AddProbe(value, "A", calls);
    a->action = [&] {
        a->action = nullptr;
        AddProbe(value, "late", calls);
    };
    value.Set(1);
    value.Set(2);
    EXPECT_EQ(calls, (Calls{"A:1", "A:2", "late:2"}));
}

struct RemovalCase {
    const char* name;
    // Which observer B removes while notified: itself, A (already called),
    // C (not yet called), or all of them through the owner's clear.
    enum { Self, Earlier, Later, All } what;
    Calls firstChange;
    Calls secondChange;
};

TEST(Observable, ObserverRemovingItselfOrOthersWhileNotifiedIsSafe) {
    const RemovalCase cases[] = {
        {"self", RemovalCase::Self, {"A:1", "B:1", "C:1"}, {"A:2", "C:2"}},
        {"earlier", RemovalCase::Earlier, {"A:1", "B:1", "C:1"}, {"B:2", "C:2"}},
        {"later", RemovalCase::Later, {"A:1", "B:1"}, {"A:2", "B:2"}},
        {"all", RemovalCase::All, {"A:1", "B:1"}, {}},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Observable<int> value(0);
        Calls calls;
        bool destroyed[3] = {false, false, false};
        Probe* probes[3];
        for (int i = 0; i < 3; ++i) {
            probes[i] = AddProbe(value, std::string(1, static_cast<char>('A' + i)), calls, &destroyed[i]);
        }
        Probe* b = probes[1];
        b->action = [&, b] {
            b->action = nullptr;
            switch (c.what) {
                case RemovalCase::Self: value.RemoveObserver(b); break;
                case RemovalCase::Earlier: value.RemoveObserver(probes[0]); break;
                case RemovalCase::Later: value.RemoveObserver(probes[2]); break;
                case RemovalCase::All: value.ClearObservers(); break;
            }
            // The observer that runs must still be alive after the removal.
            EXPECT_FALSE(destroyed[1]);
        };
        value.Set(1);
        EXPECT_EQ(calls, c.firstChange);
        calls.clear();
        value.Set(2);
        EXPECT_EQ(calls, c.secondChange);
    }
}

TEST(Observable, RemovedObserverDiesWhenTheNotificationEnds) {
    Observable<int> value(0);
    Calls calls;
    bool destroyed = false;
    Probe* a = AddProbe(value, "A", calls, &destroyed);
    bool aliveWhileNotified = false;
    a->action = [&] {
        value.RemoveObserver(a);
        aliveWhileNotified = !destroyed;
    };
    value.Set(1);
    EXPECT_TRUE(aliveWhileNotified);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(value.GetObserverCount(), 0u);
}

TEST(Observable, ChangeMadeByAnObserverIsPublishedToAll) {
    Observable<int> value(0);
    Calls calls;
    Probe* a = AddProbe(value, "A", calls);
    AddProbe(value, "B", calls);
    a->action = [&] {
        if (value.Get() == 1) value.Set(5);
    };
    value.Set(1);
    // The nested change reaches everyone; B then sees the latest value.
    EXPECT_EQ(calls, (Calls{"A:1", "A:5", "B:5", "B:5"}));
}

}  // namespace observable_test
}  // namespace zavra
