// The sending rule: three tries, the third counting as not sent.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ipset/counted_tries.h"

namespace kvx::ipset {
namespace {

struct WriteCase {
    const char* name;
    std::vector<std::optional<std::size_t>> writes;  // what each write call takes; nullopt fails
    bool sent;
    int calls;
};

class CountedWrites : public ::testing::TestWithParam<WriteCase> {};

// The USB send: a 19-byte command written in as many calls as the device needs.
TEST_P(CountedWrites, OnlyTheFirstTwoCallsCount) {
    const WriteCase& c = GetParam();
    std::size_t remaining = 19;
    int calls = 0;
    bool sent = countedTries([&] {
        auto taken = c.writes.at(static_cast<std::size_t>(calls++));
        if (!taken) return TryOutcome::Failed;
        remaining -= std::min(*taken, remaining);
        return remaining == 0 ? TryOutcome::Done : TryOutcome::Again;
    });
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountedWrites,
    ::testing::Values(WriteCase{"OneCall", {19}, true, 1}, WriteCase{"TwoCalls", {10, 9}, true, 2},
                      WriteCase{"ThirdCallFinishes", {5, 5, 9}, false, 3},
                      WriteCase{"NeverFinishes", {5, 5, 5}, false, 3},
                      WriteCase{"NothingTaken", {0, 0, 0}, false, 3},
                      WriteCase{"FirstCallFails", {std::nullopt}, false, 1},
                      WriteCase{"SecondCallFails", {10, std::nullopt}, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx::ipset
