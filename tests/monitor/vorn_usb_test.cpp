/*
 * Tests CVornUsb, a link to a USB printer named by vendor and product id, against the printer
 * simulator on a stepped clock. find picks the first device whose id is a leading part of the
 * expected hardware id, and sets the write and read pipe paths. exchange needs a successful find:
 * it writes a command, waits for an answer with retries and parses it into replies(). post only
 * writes. open, write, read and close are the lower steps beneath both. The tests trace timing,
 * late answers that are drained, loss of the device and the limit on one read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/vorn_usb.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/stepped_clock.h"
#include "sim_fixture.h"
#include "support/temp_machine_root.h"

namespace kvx::monitor {
namespace {

using namespace std::chrono_literals;
using printer_sim::Action;
using testing::kFullId;
using testing::kProduct;
using testing::kVendor;
using testing::simulatedOnly;
using testing::SimulatedUsbTest;

// Names of all entries in order, so that a whole reply compares in one expectation; this relies on
// ReplyList being iterable.
std::vector<std::string> entryNames(const ReplyList& reply) {
    std::vector<std::string> names;
    for (const auto& entry : reply) names.emplace_back(entry.nameText());
    return names;
}

// Upper-case hex input still gives a lower-case id, with the revision and interface parts appended
// after the product id.
TEST(VornUsbFind, ExpectedIdIsLowerCaseWithRevisionAndInterface) {
    printer_sim::SteppedClock clock;
    CVornUsb link("4B56", "0520", clock, simulatedOnly());
    EXPECT_EQ(link.expectedHardwareId(), "usb\\vid_4b56&pid_0520&rev_0001&mi_00");
}

// As traced, a device id matches when it equals a leading part of the expected id without regard
// to case. It may stop after the product or the revision, but a different revision or an extra
// suffix fails.
TEST(VornUsbFind, MatchesAnIdThatIsALeadingPartOfTheExpectedOne) {
    struct Case {
        const char* deviceId;
        int found;
    } cases[] = {
        {"USB\\VID_4B56&PID_0520&REV_0001&MI_00", 1},
        {"usb\\vid_4b56&pid_0520", 1},  // stops after the product id
        {"USB\\VID_4B56&PID_0520&REV_0001", 1},
        {"USB\\VID_4B56&PID_0520&REV_0100&MI_00", 0},  // another revision
        {"USB\\VID_4B56&PID_0521", 0},
        {"USB\\VID_4B56&PID_0520&REV_0001&MI_00&X", 0},  // longer than expected
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceId);
        // A fresh machine root and simulator for each case, so a device attached in an earlier
        // case cannot be found in this one.
        test::TempMachineRoot root;
        printer_sim::PrinterSim sim;
        ASSERT_TRUE(sim.attachUsb("printer", {c.deviceId}));
        printer_sim::SteppedClock clock;
        CVornUsb link(kVendor, kProduct, clock, simulatedOnly());
        EXPECT_EQ(link.find(1), c.found);
        EXPECT_EQ(link.connected(), c.found == 1);
        if (c.found) {
            // The pipes are the device path plus \PIPE00 for writing and \PIPE01 for reading.
            EXPECT_EQ(link.writePipePath(), sim.usbDevicePath() + "\\PIPE00");
            EXPECT_EQ(link.readPipePath(), sim.usbDevicePath() + "\\PIPE01");
        }
    }
}

TEST(VornUsbFind, TakesTheFirstMatchingDevice) {
    test::TempMachineRoot root;
    printer_sim::PrinterSim other, first, second;
    ASSERT_TRUE(other.attachUsb("a-other", {"USB\\VID_1111&PID_2222&REV_0001&MI_00"}));
    ASSERT_TRUE(first.attachUsb("b-first", {kFullId}));
    ASSERT_TRUE(second.attachUsb("c-second", {kFullId}));
    printer_sim::SteppedClock clock;
    CVornUsb link(kVendor, kProduct, clock, simulatedOnly());
    // Of the three attached devices, the non-matching one is skipped and, of the two matching
    // ones, the device named b-first is taken.
    ASSERT_EQ(link.find(0), 1);
    EXPECT_EQ(link.writePipePath(), first.usbDevicePath() + "\\PIPE00");
}

TEST(VornUsbFind, NothingAttachedIsNotConnected) {
    test::TempMachineRoot root;
    printer_sim::SteppedClock clock;
    CVornUsb link(kVendor, kProduct, clock, simulatedOnly());
    EXPECT_EQ(link.find(0), 0);
    // Without a found device, exchange returns 0 at once.
    EXPECT_EQ(link.exchange("Status?", 3), 0);
}

TEST_F(SimulatedUsbTest, ExchangeGivesTheRecordsInOrder) {
    sim.update([](printer_sim::SimState& s) {
        s.status = {{1001, "Status", "Printing"}, {3, "Status", "Ready"}};
    });
    ASSERT_EQ(link.find(0), 1);
    // The second argument is the number of attempts: the silent-printer test below sends the
    // command three times for 3.
    ASSERT_EQ(link.exchange("Status?", 3), 1);
    ASSERT_EQ(link.replies().count, 2);
    EXPECT_EQ(link.replies().entries[0].code, 1001);
    EXPECT_EQ(link.replies().entries[0].valueText(), "Printing");
    EXPECT_EQ(link.replies().entries[1].code, 3);
    EXPECT_EQ(sim.receivedCommands(), std::vector<std::string>{"Status?"});
}

TEST_F(SimulatedUsbTest, ReplyBytesAsSent) {
    ASSERT_EQ(link.find(0), 1);
    // Raw bytes go through the same parse as parseReply: the empty code reads as 1, and the last
    // record without ';' still counts.
    sim.script(Action::rawReply(",Empty,Code;9,Last,NoEnd"));
    ASSERT_EQ(link.exchange("Status?", 1), 1);
    ASSERT_EQ(link.replies().count, 2);
    EXPECT_EQ(link.replies().entries[0].code, 1);
    EXPECT_EQ(link.replies().entries[1].code, 9);
    EXPECT_EQ(link.replies().entries[1].valueText(), "NoEnd");
}

TEST_F(SimulatedUsbTest, NoReplyEndsAfterTheAttempts) {
    ASSERT_EQ(link.find(0), 1);
    for (int i = 0; i < 3; ++i) sim.script(Action::silence());
    auto start = clock.now();
    EXPECT_EQ(link.exchange("Status?", 3), 0);
    EXPECT_EQ(link.replies().count, 0);
    EXPECT_EQ(sim.receivedCommands().size(), 3u);
    // Each attempt: a 100 ms read, then ten times 500 ms and a 100 ms read.
    auto spent = clock.now() - start;
    // Worked: each attempt costs 100 + 10 × 600 = 6100 ms, so three attempts take 18.3 s; the
    // bounds allow 50 ms less and 200 ms more.
    EXPECT_GE(spent, 3 * 6100ms - 50ms);
    EXPECT_LE(spent, 3 * 6100ms + 200ms);
    EXPECT_TRUE(link.connected());  // silence alone does not lose the printer
}

TEST_F(SimulatedUsbTest, LateReplyIsDrainedAndTheNextExchangeIsClean) {
    ASSERT_EQ(link.find(0), 1);
    // The first attempt's answer comes after that attempt gave up, and after the second
    // attempt's answer.
    sim.script(Action::rawReply("0,First,Late;", 7000ms));
    sim.script(Action::rawReply("0,Second,OnTime;"));
    ASSERT_EQ(link.exchange("Status?", 3), 1);
    EXPECT_EQ(entryNames(link.replies()), std::vector<std::string>{"Second"});
    EXPECT_EQ(sim.receivedCommands().size(), 2u);
    EXPECT_EQ(sim.pendingReplies(), 0u);
    EXPECT_EQ(sim.unreadUsbMessages(), 0u);
    EXPECT_EQ(link.receivedText(), "0,First,Late;");  // read and thrown away

    // The next exchange sees only its own answer; the simulator answers Version? with one record
    // named FW=1.00.
    ASSERT_EQ(link.exchange("Version?", 1), 1);
    EXPECT_EQ(entryNames(link.replies()), std::vector<std::string>{"FW=1.00"});
}

TEST_F(SimulatedUsbTest, LateReplyArrivingFirstIsUsedOnce) {
    ASSERT_EQ(link.find(0), 1);
    // The first attempt gives up at 6.1 s; its answer comes at 6.15 s, before the second
    // attempt's (6.4 s): the second attempt reads it, and its own answer is drained.
    sim.script(Action::rawReply("0,First,Late;", 6150ms));
    sim.script(Action::rawReply("0,Second,OnTime;", 300ms));
    ASSERT_EQ(link.exchange("Status?", 3), 1);
    // Each answer is used once: the reply holds "First" and receivedText holds the drained
    // "Second", so the next exchange gets a fresh "Status" record.
    EXPECT_EQ(entryNames(link.replies()), std::vector<std::string>{"First"});
    EXPECT_EQ(sim.unreadUsbMessages(), 0u);
    EXPECT_EQ(sim.pendingReplies(), 0u);
    EXPECT_EQ(link.receivedText(), "0,Second,OnTime;");
    ASSERT_EQ(link.exchange("Status?", 1), 1);
    EXPECT_EQ(entryNames(link.replies()), std::vector<std::string>{"Status"});
}

TEST_F(SimulatedUsbTest, PostWritesWithoutReading) {
    ASSERT_EQ(link.find(0), 1);
    auto start = clock.now();
    // post returns as soon as the write is done, without moving the clock; pump lets the simulator
    // take the written command at the current time.
    EXPECT_EQ(link.post("SleepMode=30;", 3), 1);
    sim.pump(clock.now());
    EXPECT_EQ(sim.receivedCommands(), std::vector<std::string>{"SleepMode=30;"});
    EXPECT_EQ(clock.now(), start);
    // Its acceptance record stays in the printer.
    EXPECT_EQ(sim.unreadUsbMessages(), 1u);
}

TEST_F(SimulatedUsbTest, ExchangeFailsAtOnceWhenNotConnected) {
    // Neither call writes anything or waits: the simulator saw no command and the clock is still
    // at zero.
    EXPECT_EQ(link.exchange("Status?", 3), 0);  // find never ran
    EXPECT_EQ(link.post("OSVersion=Windows98;", 3), 0);
    sim.pump(clock.now());
    EXPECT_TRUE(sim.receivedCommands().empty());
    EXPECT_EQ(clock.now(), printer_sim::Millis{0});
}

TEST_F(SimulatedUsbTest, UnpluggedPrinterFailsTheExchange) {
    ASSERT_EQ(link.find(0), 1);
    // Unplugging after find makes the exchange fail, and a new find sees no device.
    sim.detachUsb();
    EXPECT_EQ(link.exchange("Status?", 3), 0);
    EXPECT_EQ(link.find(0), 0);
}

TEST_F(SimulatedUsbTest, AWriteThatDoesNotGoOutLosesThePrinter) {
    ASSERT_EQ(link.find(0), 1);
    ASSERT_EQ(link.open(CVornUsb::kBothPipes), 1);
    // The drop action makes the printer accept one command and then leave the bus. The second
    // write therefore fails, the link marks itself not connected, and exchange fails until find
    // runs again and finds the device that is still attached.
    sim.script(Action::drop());
    ASSERT_EQ(link.write("Status?", 3), 1);
    clock.sleep(10ms);  // the printer takes the command and drops off the bus
    EXPECT_EQ(link.write("Status?", 3), 0);
    EXPECT_FALSE(link.connected());
    link.close();
    EXPECT_EQ(link.exchange("Status?", 3), 0);
    EXPECT_EQ(link.find(0), 1) << "the device is still there for the next lookup";
    EXPECT_EQ(link.exchange("Status?", 1), 1);
}

TEST_F(SimulatedUsbTest, ReadTakesAtMost512BytesAndLeavesTheRest) {
    ASSERT_EQ(link.find(0), 1);
    std::string longReply;
    for (int i = 0; i < 40; ++i) longReply += "100,Name" + std::to_string(i) + ",ValueValueValue;";
    ASSERT_GT(longReply.size(), 512u);
    sim.script(Action::rawReply(longReply));
    // Worked: the records are 26 bytes for Name0 to Name9 and 27 bytes from Name10 on. 10 × 26 + 9
    // × 27 = 503, so the remaining 9 bytes are "100,Name1", a cut record that the parse keeps.
    ASSERT_EQ(link.exchange("Status?", 1), 1);
    // 512 bytes hold ten records of 26 bytes, nine of 27 and "100,Name1" of the next.
    ASSERT_EQ(link.replies().count, 20);
    EXPECT_EQ(link.replies().entries[0].nameText(), "Name0");
    EXPECT_EQ(link.replies().entries[18].nameText(), "Name18");
    EXPECT_EQ(link.replies().entries[19].nameText(), "Name1");
    // The rest is still in the printer: the next read sees it.
    ASSERT_EQ(link.open(CVornUsb::kReadPipe), 1);
    EXPECT_GT(link.read(), 0);
    EXPECT_EQ(link.receivedText(), std::string_view(longReply).substr(512, 512));
    link.close();
}

}  // namespace
}  // namespace kvx::monitor
