// USB pipe writes to a device that stops taking data end after the pending-write wait
// instead of holding the host: checked on an operating-system pipe nobody reads (the code
// path of a usblp device) and on a simulated printer nobody services.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/devices/bounded_write.h"
#include "platform/devices/simulated_usb.h"
#include "platform/devices/usb_print.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::devices {
namespace {

using Clock = std::chrono::steady_clock;

TEST(BoundedWrite, APipeThatNeverDrainsEndsTheWriteAfterTheWait) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const std::string chunk(64 * 1024, 'x');
    // Fill the pipe: the reader never reads.
    std::size_t taken = 0;
    for (;;) {
        const auto n = writeWithin(ends[1], chunk, Millis{0});
        ASSERT_TRUE(n.has_value());
        if (*n == 0) break;
        taken += *n;
    }
    EXPECT_GT(taken, 0u);
    const auto start = Clock::now();
    const auto n = writeWithin(ends[1], chunk, Millis{300});
    const auto waited = std::chrono::duration_cast<Millis>(Clock::now() - start);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, 0u) << "a full pipe takes nothing";
    EXPECT_GE(waited.count(), 250) << "the write waits for the device before giving up";
    // Once the reader drains some, the write takes bytes again.
    std::string buffer(4096, '\0');
    ASSERT_GT(::read(ends[0], buffer.data(), buffer.size()), 0);
    const auto after = writeWithin(ends[1], chunk, Millis{300});
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, 0u);
    ::close(ends[0]);
    ::close(ends[1]);
    // A descriptor that is no device fails the write at once.
    EXPECT_FALSE(writeWithin(ends[1], chunk, Millis{300}).has_value());
}

TEST(BoundedWrite, ASimulatedPrinterThatNeverReadsEndsTheWriteAfterThePendingWriteWait) {
    test::TempMachineRoot root;
    auto device = SimulatedUsbDevice::create("stalled", {"USB\\VID_4B56&PID_0520"});
    ASSERT_NE(device, nullptr);
    auto pipe = openPipe(device->devicePath() + "\\" + std::string(kWritePipeName), PipeAccess::Write, kShareWrite);
    ASSERT_NE(pipe, nullptr);
    device->service();  // the connection is accepted; nothing is ever read from it again
    const std::string job(4 * 1024 * 1024, 'j');
    const auto start = Clock::now();
    std::size_t sent = 0;
    int writes = 0;
    for (; writes < 200 && sent < job.size(); ++writes) {
        const auto n = pipe->write(std::string_view(job).substr(sent));
        ASSERT_TRUE(n.has_value());
        if (*n == 0) break;
        sent += *n;
    }
    const auto waited = std::chrono::duration_cast<Millis>(Clock::now() - start);
    EXPECT_LT(sent, job.size()) << "the device never read, so it cannot have taken the whole job";
    EXPECT_LT(writes, 200) << "a write took nothing in the end";
    EXPECT_GE(waited.count(), kPendingWriteWait.count() - 50);
}

}  // namespace
}  // namespace kvx::platform::devices
