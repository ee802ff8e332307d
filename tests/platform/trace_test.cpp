/*
 * Checks the tracing layer: a process-wide debug level that decides which messages come out, the
 * component and ERROR prefixes a Tracer adds, and the replaceable sink that receives each finished
 * text. Every test runs through a fixture that saves the level first and restores it afterwards,
 * because the level is shared by all tests in the process. A TraceCapture installs a sink for its
 * lifetime and restores the one before it, so captures can nest. The last test swaps sinks while
 * threads trace and counts every message.
 */
#include "platform/base/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kvx::platform {
namespace {

class TraceTest : public ::testing::Test {
protected:
    // Saved so that a test which changes the level does not leak it into the tests that run after
    // it.
    void SetUp() override { saved_ = debugLevel(); }
    void TearDown() override { setDebugLevel(saved_); }
    int saved_ = 0;
};

TEST_F(TraceTest, StartsAtLevelOne) {
    // The first test of a fresh process sees the start value; others restore it.
    EXPECT_EQ(debugLevel(), 1);
}

TEST_F(TraceTest, LevelGatesMessagesWrittenWhenLevelIsAtMostTheirs) {
    struct Case {
        int level;
        bool verbose;
        bool error;
    };
    // Each row gives a level and whether a verbose and an error message come out at it. Verbose
    // passes at levels 0 and 1, errors up to 3, and traceMessage and tracef pass when the level is
    // at most their own 2 or 3. Level 4 silences all four.
    const Case cases[] = {{0, true, true}, {1, true, true}, {2, false, true}, {3, false, true}, {4, false, false}};
    const Tracer tracer("OEMUNI:  ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        setDebugLevel(c.level);
        // A fresh capture for each row, cleared between calls, so each expectation sees only the
        // message just traced.
        TraceCapture capture;
        tracer.verbose("v\n");
        EXPECT_EQ(capture.contains("OEMUNI:  v\n"), c.verbose);
        capture.clear();
        tracer.error("e\n");
        EXPECT_EQ(capture.contains("ERROR OEMUNI:  e\n"), c.error);
        capture.clear();
        traceMessage(2, "two");
        // traceMessage adds no prefix or newline: the captured text is exactly what was passed.
        EXPECT_EQ(capture.text() == "two", c.level <= 2);
        capture.clear();
        tracef(3, "n=%d", 3);
        EXPECT_EQ(capture.text() == "n=3", c.level <= 3);
    }
}

TEST_F(TraceTest, PrefixesOfComponentsAndErrors) {
    TraceCapture capture;
    // Tracer formats printf-style, with %d and %s here and %u below, and puts the component prefix
    // first.
    Tracer("OEMUNI:  ").verbose("StartPage %d of %s\n", 2, "doc");
    Tracer("UI:  ").error("bad value %u\n", 7u);
    EXPECT_EQ(capture.text(), "OEMUNI:  StartPage 2 of doc\nERROR UI:  bad value 7\n");
}

TEST_F(TraceTest, LongMessagesAreNotCut) {
    TraceCapture capture;
    // Ten thousand characters. The text must arrive whole, with a bracket at each end.
    std::string big(10000, 'x');
    tracef(1, "[%s]", big.c_str());
    EXPECT_EQ(capture.text(), "[" + big + "]");
}

TEST_F(TraceTest, CapturesNestAndRestoreThePreviousSink) {
    TraceCapture outer;
    {
        TraceCapture inner;
        traceMessage(1, "a");
        EXPECT_EQ(inner.text(), "a");
    }
    // "a" went only to the inner capture. Once that capture is gone, "b" reaches the outer one.
    traceMessage(1, "b");
    EXPECT_EQ(outer.text(), "b");

    // An empty sink turns traces off; the replaced sink comes back as the result.
    TraceSink previous = setTraceSink({});
    // Goes nowhere: the final "bc" shows the outer capture never saw it.
    traceMessage(1, "lost");
    setTraceSink(std::move(previous));
    traceMessage(1, "c");
    EXPECT_EQ(outer.text(), "bc");
}

TEST_F(TraceTest, EnvironmentVariableSendsTracesToStderr) {
    // Saved here and put back at the end, so the test leaves the environment as it found it.
    const char* saved = std::getenv("KVX520_TRACE");
    std::string savedValue = saved ? saved : "";

    unsetenv("KVX520_TRACE");
    // Both an unset variable and "0" yield an empty sink. "1" yields one that writes to stderr.
    EXPECT_FALSE(environmentTraceSink());
    setenv("KVX520_TRACE", "0", 1);
    EXPECT_FALSE(environmentTraceSink());
    setenv("KVX520_TRACE", "1", 1);
    TraceSink sink = environmentTraceSink();
    ASSERT_TRUE(sink);

    // Installed only for this one write, with stderr captured around it, and the previous sink is
    // back before the check.
    TraceSink previous = setTraceSink(sink);
    ::testing::internal::CaptureStderr();
    Tracer("UI:  ").error("to stderr\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    setTraceSink(std::move(previous));
    EXPECT_EQ(err, "ERROR UI:  to stderr\n");

    if (saved) {
        setenv("KVX520_TRACE", savedValue.c_str(), 1);
    } else {
        unsetenv("KVX520_TRACE");
    }
}

TEST_F(TraceTest, SinkSwapsWhileThreadsTraceLoseNothingAndNeverCallAReplacedSink) {
    std::atomic<int> countA{0};
    std::atomic<int> countB{0};
    std::atomic<bool> aRetired{false};
    std::atomic<int> callsAfterRetire{0};
    // aRetired is set only after setTraceSink(sinkB) has returned. A zero count therefore means no
    // call into sinkA is still running, or starts, once the swap returns.
    TraceSink sinkA = [&](std::string_view m) {
        if (aRetired) ++callsAfterRetire;
        if (m == "tick") ++countA;
    };
    TraceSink sinkB = [&](std::string_view m) {
        if (m == "tick") ++countB;
    };
    TraceSink previous = setTraceSink(sinkA);

    // 4 × 2000 = 8000 ticks. The counts of both sinks must add up to exactly that, so no message
    // may be lost during the swap.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kPerThread; ++i) traceMessage(1, "tick");
        });
    }
    // Swapped after the threads have started, so the swap can fall in the middle of their calls.
    setTraceSink(sinkB);
    aRetired = true;
    for (auto& t : threads) t.join();
    setTraceSink(std::move(previous));

    EXPECT_EQ(callsAfterRetire.load(), 0);
    EXPECT_EQ(countA.load() + countB.load(), kThreads * kPerThread);
}

}  // namespace
}  // namespace kvx::platform
