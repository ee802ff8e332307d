#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/ui/message_pump.h"

namespace kvx::platform::ui {
namespace {

TEST(MessagePump, WaitsOnTheInjectedClockWhileDispatching) {
    ManualClock clock;
    std::vector<long long> dispatchedAt;
    ScopedWaitClock scope(clock, [&] { dispatchedAt.push_back(clock.now().count()); });
    const auto realStart = std::chrono::steady_clock::now();
    const std::uint64_t before = totalWaitedMilliseconds();
    pumpMessages(7000);
    pumpMessages(7000);
    EXPECT_EQ(clock.now(), Millis{14000});
    EXPECT_EQ(totalWaitedMilliseconds() - before, 14000u);
    // Messages are dispatched at the start and at least every 50 ms of the wait.
    ASSERT_GE(dispatchedAt.size(), 2u * (7000 / 50));
    EXPECT_EQ(dispatchedAt.front(), 0);
    for (std::size_t i = 1; i < dispatchedAt.size(); ++i) EXPECT_LE(dispatchedAt[i] - dispatchedAt[i - 1], 50);
    EXPECT_EQ(dispatchedAt.back(), 14000);
    // No real time was spent on the 14 s.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
    // A sleep moves the clock without dispatching.
    const std::size_t dispatches = dispatchedAt.size();
    sleepOnWaitClock(1000);
    EXPECT_EQ(clock.now(), Millis{15000});
    EXPECT_EQ(dispatchedAt.size(), dispatches);
    // A zero wait still lets pending messages through once.
    pumpMessages(0);
    EXPECT_EQ(dispatchedAt.size(), dispatches + 1);
}

TEST(MessagePump, ScopeRestoresThePreviousClockAndDispatcher) {
    ManualClock outer;
    int outerDispatches = 0;
    ScopedWaitClock outerScope(outer, [&] { ++outerDispatches; });
    {
        ManualClock inner;
        ScopedWaitClock innerScope(inner);
        pumpMessages(100);
        EXPECT_EQ(inner.now(), Millis{100});
        EXPECT_EQ(&waitClock(), &inner);
    }
    EXPECT_EQ(outerDispatches, 0);
    EXPECT_EQ(&waitClock(), &outer);
    pumpMessages(100);
    EXPECT_EQ(outer.now(), Millis{100});
    EXPECT_GT(outerDispatches, 0);
}

}  // namespace
}  // namespace kvx::platform::ui
