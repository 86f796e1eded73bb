// The notification hub: delivery by name and sender, in registration order,
// on the posting thread; tokens that remove their observer for good.

#include "platform/linux/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zavra::platform {
namespace notification_center_test {

// A null sender in AddObserver matches whichever sender posts, while &a matches posts from a
// alone. The first Post therefore adds any and then a, the second adds only any, and the Pong
// observer stays silent. The tokens are kept in variables because a dropped token ends its
// registration.
TEST(NotificationCenterTest, DeliversByNameAndSenderInRegistrationOrder) {
    NotificationCenter center;
    int a = 0;
    int b = 0;
    std::vector<std::string> order;
    auto any = center.AddObserver("Ping", nullptr, [&](const Notification&) { order.push_back("any"); });
    auto fromA = center.AddObserver("Ping", &a, [&](const Notification&) { order.push_back("a"); });
    auto other = center.AddObserver("Pong", nullptr, [&](const Notification&) { order.push_back("pong"); });
    center.Post("Ping", &a);
    center.Post("Ping", &b);
    EXPECT_EQ(order, (std::vector<std::string>{"any", "a", "any"}));
}

TEST(NotificationCenterTest, UserInformationReadsAsNumbers) {
    NotificationCenter center;
    Notification seen;
    auto token = center.AddObserver("Report", nullptr, [&](const Notification& n) { seen = n; });
    center.Post("Report", nullptr, {{"Seconds", 12.5}, {"Step", int64_t{3}}, {"Text", std::string("x")}});
    EXPECT_EQ(seen.NumberValue("Seconds"), 12.5);
    // A double read as an integer loses its fraction, so 12.5 gives 12; an int64_t reads back
    // through either accessor.
    EXPECT_EQ(seen.IntegerValue("Seconds"), 12);
    EXPECT_EQ(seen.NumberValue("Step"), 3.0);
    EXPECT_EQ(seen.IntegerValue("Step"), 3);
    // Absent or not a number: 0.
    EXPECT_EQ(seen.NumberValue("Text"), 0.0);
    EXPECT_EQ(seen.IntegerValue("Missing"), 0);
}

TEST(NotificationCenterTest, ADroppedTokenIsNeverCalledAgainEvenFromInsideItsCallback) {
    NotificationCenter center;
    int calls = 0;
    // Declared before AddObserver so the lambda can capture it by reference and reset it in
    // mid-delivery.
    NotificationCenter::Token token;
    token = center.AddObserver("Once", nullptr, [&](const Notification&) {
        ++calls;
        token.Reset();
    });
    center.Post("Once", nullptr);
    center.Post("Once", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, RemovalWaitsForADeliveryOnAnotherThread) {
    NotificationCenter center;
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    auto token = center.AddObserver("Slow", nullptr, [&](const Notification&) {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    std::thread poster([&] { center.Post("Slow", nullptr); });
    while (!inside) std::this_thread::yield();
    // The spin above holds Reset back until the callback has begun; an earlier Reset could remove
    // the observer before delivery, leaving finished false. The join comes after the check so that
    // it can't be what made finished true.
    token.Reset();
    // Once the token is gone the callback has returned.
    EXPECT_TRUE(finished);
    poster.join();
}

}  // namespace notification_center_test
}  // namespace zavra::platform
