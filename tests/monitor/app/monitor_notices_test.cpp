/*
 * Checks the once-a-day consumables notice. A day check stores the date in the shared file's day
 * record and clears the notice flags whenever the date changes. The toner and other-supply
 * statuses pop up and open the supplies page at most once a day. Switches in the driver section
 * hide the pop-up or keep the browser closed. The supplies command line is built from registry App
 * Paths entries, and the order button depends on the message file's website key.
 */
#include <gtest/gtest.h>

#include "monitor/app/notices.h"
#include "monitor_fixture.h"
#include "platform/registry/registry.h"

namespace kvx::monitor {
namespace {

using testing::MonitorTest;
namespace ds = state::drvset;
namespace dd = state::drvdrv;
namespace registry = platform::registry;

// The command line expected when no App Paths entry is set: the fixed browser path in quotes, then
// the supplies address.
const std::string kFixedBrowserLine =
    "\"C:\\Program Files\\Internet Explorer\\Iexplore.exe\" https://www.example.com/duorexa/supplies";

class MonitorNoticesTest : public MonitorTest {
protected:
    // Reads a key of the day-record section in the USB build's shared file.
    std::string set(std::string_view key) { return shared(ds::kSection, key); }
};

TEST_F(MonitorNoticesTest, DayCheckRewritesTheRecordOnANewDateOnly) {
    const std::string file = state::sharedStatePath(usbProfile());
    // On a file without a record the check counts as a new date and writes year, month and day.
    EXPECT_TRUE(runDayCheck(file, {2026, 12, 16}));
    EXPECT_EQ(set("Year"), "2026");
    EXPECT_EQ(set("Month"), "12");
    EXPECT_EQ(set("Day"), "16");
    writeShared(ds::kSection, ds::kTonerLow, "1");
    writeShared(ds::kSection, ds::kPopupOrder, "1");
    // Same date: it returns false and leaves the flags written above alone.
    EXPECT_FALSE(runDayCheck(file, {2026, 12, 16}));
    EXPECT_EQ(set("TonerLow"), "1");
    // A new date clears TonerLow and PopupOrder to 0 as well as storing the date.
    EXPECT_TRUE(runDayCheck(file, {2027, 1, 16}));
    EXPECT_EQ(set("TonerLow"), "0");
    EXPECT_EQ(set("PopupOrder"), "0");
    EXPECT_EQ(set("Year"), "2027");
    EXPECT_EQ(set("Month"), "1");
}

TEST_F(MonitorNoticesTest, TonerNearEndPopsUpOnceADayAndOpensTheSuppliesPageOnce) {
    // A nonzero driver TonerLow switch (2 here) with status 2006 pops the window up at start with
    // the warning picture.
    writeShared(dd::kSection, dd::kTonerLow, "2");
    setStatus({{2006, "Status", "TonerLow"}});
    ASSERT_TRUE(start());
    EXPECT_EQ(procedure().shownCode(), 2006);
    EXPECT_TRUE(desktop().placement(window()).visible);
    EXPECT_EQ(window().text(IDC_STATUS_TITLE), "墨粉即将用尽");
    EXPECT_EQ(window().image(IDC_PICTURE), IDB_WARNING);
    // The supplies page opens once, shown normally, and PopupOrder records this for the day.
    ASSERT_EQ(starter.commandLines, std::vector<std::string>{kFixedBrowserLine});
    EXPECT_EQ(starter.shows, std::vector<int>{platform::shell::kShowNormal});
    EXPECT_EQ(set("PopupOrder"), "1");

    window().close();
    // Closing marks today's toner notice as seen in the day record.
    EXPECT_EQ(set("TonerLow"), "1");
    tick(3);
    // With the notice dismissed, three polls later the code shown is 1, the window stays hidden
    // and no second page opens.
    EXPECT_EQ(procedure().shownCode(), 1);
    EXPECT_FALSE(desktop().placement(window()).visible);
    EXPECT_EQ(starter.commandLines.size(), 1u);

    // A second window on the same date: still dismissed, page not opened again.
    monitor().finish();
    // The day record of the same date carries over to a new monitor, so the order prompt already
    // counts as done.
    ASSERT_TRUE(start());
    EXPECT_TRUE(procedure().orderPromptDone());
    EXPECT_EQ(procedure().shownCode(), 1);
    EXPECT_EQ(starter.commandLines.size(), 1u);
}

TEST_F(MonitorNoticesTest, TonerNearEndComesBackOnANewDate) {
    // A record dated the day before the fixture's date counts as a new date: its flags are cleared
    // and the notice and page come back.
    writeShared(ds::kSection, ds::kYear, "2026");
    writeShared(ds::kSection, ds::kMonth, "12");
    writeShared(ds::kSection, ds::kDay, "15");
    writeShared(ds::kSection, ds::kTonerLow, "1");
    writeShared(ds::kSection, ds::kPopupOrder, "1");
    setStatus({{2006, "Status", "TonerLow"}});
    ASSERT_TRUE(start());
    EXPECT_EQ(procedure().shownCode(), 2006);
    EXPECT_EQ(starter.commandLines.size(), 1u);
}

TEST_F(MonitorNoticesTest, SwitchesDecideWhetherConsumablesShow) {
    struct Case {
        const char* key;
        const char* value;
        int code;
        int shown;
        std::size_t pagesOpened;
    } cases[] = {
        {"TonerLow", "0", 2006, 1, 0},  // hidden: no pop-up, no page
        {"TonerLow", "1", 2006, 2006, 1},
        {"OtherLow", "1", 2007, 2007, 1},
        {"OtherLow", "0", 2007, 1, 0},
        {"NoOrderAuto", "1", 2007, 2007, 0},  // shown, but the browser stays closed
    };
    // Each case resets PopupOrder and all three driver switches to their showing values, then
    // overrides one of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        writeShared(ds::kSection, ds::kPopupOrder, "0");
        writeShared(dd::kSection, "TonerLow", "2");
        writeShared(dd::kSection, "OtherLow", "1");
        writeShared(dd::kSection, "NoOrderAuto", "0");
        writeShared(dd::kSection, c.key, c.value);
        setStatus({{c.code, "Status", "x"}});
        starter.commandLines.clear();
        ASSERT_TRUE(start());
        EXPECT_EQ(procedure().shownCode(), c.shown);
        // The window is visible exactly when a code other than 1 is shown.
        EXPECT_EQ(desktop().placement(window()).visible, c.shown != 1);
        EXPECT_EQ(starter.commandLines.size(), c.pagesOpened);
        // Finished before the next start, which would otherwise be taken for a second copy.
        monitor().finish();
    }
}

TEST_F(MonitorNoticesTest, SuppliesPageCommandLineFollowsTheRegistry) {
    const std::string address = "http://shop.example/toner";
    // Without any registry entry the fixed browser path is used, quoted.
    EXPECT_EQ(suppliesPageCommandLine(address), "\"C:\\Program Files\\Internet Explorer\\Iexplore.exe\" " + address);
    ASSERT_TRUE(registry::writeString(registry::Hive::LocalMachine,
                                      "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Netscape.exe", "Path",
                                      "C:\\Program Files\\Netscape"));
    // A Path under the other browser's App Paths key gives folder plus executable name, unquoted.
    EXPECT_EQ(suppliesPageCommandLine(address), "C:\\Program Files\\Netscape\\Netscape.exe " + address);
    ASSERT_TRUE(registry::writeString(registry::Hive::LocalMachine,
                                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iexplore.exe", "Path",
                                      "C:\\Program Files\\Internet Explorer;"));
    // Once the default browser's key has a Path, that key is taken; its trailing semicolon is
    // dropped and the line is unquoted.
    EXPECT_EQ(suppliesPageCommandLine(address), "C:\\Program Files\\Internet Explorer\\Iexplore.exe " + address);
    // What the desktop runs for it: the opener with the address, no shell.
    auto argv = platform::shell::hostCommandFor(suppliesPageCommandLine(address));
    // hostCommandFor turns the command line into an argv for the desktop's opener, with the
    // address as its only argument.
    ASSERT_TRUE(argv.has_value());
    EXPECT_EQ(*argv, (std::vector<std::string>{"xdg-open", address}));
}

TEST_F(MonitorNoticesTest, OrderButtonFollowsTheWebsiteKey) {
    const std::string messages = state::messageResourcePath(usbProfile(), platform::kEnvironmentX86);
    ASSERT_TRUE(start());
    EXPECT_TRUE(window().isEnabled(IDC_ORDER));  // the installation's address
    window().send(platform::ui::Message::command(IDC_ORDER, platform::ui::BN_CLICKED));
    ASSERT_EQ(starter.commandLines, std::vector<std::string>{kFixedBrowserLine});
    monitor().finish();

    // An empty current website value disables the order button at the next start.
    platform::profile::writeText(messages, "WEBSITE", "current", "");
    ASSERT_TRUE(start());
    EXPECT_FALSE(window().isEnabled(IDC_ORDER));
}

}  // namespace
}  // namespace kvx::monitor
