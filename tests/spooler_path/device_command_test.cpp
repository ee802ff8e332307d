// Device commands of the settings UI, asked for as printer data: the command reaches the
// printer, its status value comes back in the 4-byte answer, and a reply with data stands
// in [DRVMSG] msgData with the value 6007.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/shared_state.h"
#include "platform/base/last_error.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "spooler_path/driver_setup.h"
#include "spooler_path/language_monitor.h"
#include "support/temp_machine_root.h"

namespace kvx::spooler_path {
namespace {

namespace fs = std::filesystem;
namespace spooler = platform::spooler;
namespace drvmsg = state::drvmsg;
using namespace std::chrono_literals;
using platform::DWORD;

// Each test gets a simulated printer that knows two stored names, both USB and network printers
// installed against that one printer's TCP port, and a one-second reply timeout.
class DeviceCommand : public ::testing::Test {
protected:
    void SetUp() override {
        sim.update([](printer_sim::SimState& s) {
            s.fingerprintNames = {"Anna", "Ben"};
            // The IdentifyFinger? query gets a scripted answer whose status 6176 the cases below
            // expect back as the value.
            s.queries["IdentifyFinger?"] = {{6176, "IdentifyFinger", "Anna"}};
        });
        auto tcp = sim.listenTcp();
        ASSERT_TRUE(tcp);
        for (const BuildProfile* profile : {&usbProfile(), &networkProfile()}) {
            std::string error;
            // Both profiles install with the USB render plugin and the USB profile's GPD file;
            // only product and port names differ.
            ASSERT_TRUE(installDriver(*profile, KVX_USB_RENDER_PLUGIN, fs::path(KVX_GPD_DIR) / usbProfile().driverGpdFile,
                                      &error))
                << error;
            spooler::PortInfo port;
            port.name = std::string(profile->productName) + " port";
            port.kind = spooler::PortKind::Tcp;
            port.address = "127.0.0.1";
            // Every port points at the same listener, so both profiles drive one shared printer
            // state.
            port.tcpPort = *tcp;
            ASSERT_TRUE(installPrinter(*profile, std::string(profile->productName), port, &error)) << error;
        }
        Timings timings;
        // The silent-printer test relies on this timeout to return well inside its 5-second bound.
        timings.reply = 1000ms;
        registerWithSpooler(timings);
    }

    // GetPrinterData as the settings UI calls it: a 4-byte buffer that starts at 0.
    static std::pair<DWORD, std::uint32_t> ask(const BuildProfile& profile, std::string_view command) {
        auto printer = spooler::openPrinter(std::string(profile.productName));
        std::uint8_t buffer[4] = {};
        DWORD type = 0;
        DWORD needed = 0;
        const DWORD status = spooler::getPrinterData(printer->handle(), command, &type, buffer, &needed);
        // Little-endian assembly of the answer: bytes 0x77, 0x17, 0, 0 give 6007.
        return {status, static_cast<std::uint32_t>(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24)};
    }

    static std::string msg(const BuildProfile& profile, std::string_view key) {
        // The "<missing>" default tells an absent key apart from any written value.
        return platform::profile::readText(state::sharedStatePath(profile), drvmsg::kSection, key, "<missing>", 3000);
    }

    test::TempMachineRoot root;
    printer_sim::PrinterSim sim;
};

TEST_F(DeviceCommand, TheAnswerIsThePrintersStatusOr6007WithTheReplyInMsgData) {
    printer_sim::SimThread running(sim);
    struct Case {
        const BuildProfile* profile;
        const char* command;
        std::uint32_t value;
        const char* msgData;  // nullptr: not written
    };
    // Cases run in order against one printer, so the two NET.FingerName? answers differ only
    // because of the commands between them; reordering changes what each expects.
    const Case cases[] = {
        {&usbProfile(), "FingerName?", 6007, "1,Anna-2,Ben;"},
        {&usbProfile(), "IdentifyFinger?", 6176, nullptr},
        {&usbProfile(), "StartFinger=On;", 20, nullptr},
        {&usbProfile(), "RegisterFinger", 6177, nullptr},
        {&networkProfile(), "NET.FingerName?", 6007, "1,Anna-2,Ben-3,Finger3;"},
        {&networkProfile(), "NET.DeleteAllFinger?", 6179, nullptr},
        {&networkProfile(), "NET.FingerName?", 6007, "0,;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Seeding "old" shows whether a case wrote msgData or left it alone.
        platform::profile::writeText(state::sharedStatePath(*c.profile), drvmsg::kSection, drvmsg::kMsgData, "old");
        const auto [status, value] = ask(*c.profile, c.command);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(msg(*c.profile, drvmsg::kMsgData), c.msgData ? c.msgData : "old");
        // Each command leaves the sending flag back at "0" when the call returns.
        EXPECT_EQ(msg(*c.profile, drvmsg::kMsgSending), "0");
        EXPECT_EQ(sim.receivedCommands().back(), c.command);
    }
    // The set command changed the printer's own setting, not just answered a status.
    EXPECT_EQ(sim.state().settings.at("StartFinger"), "On");
}

TEST_F(DeviceCommand, AFlagHeldByTheCallerIsLeftToIt) {
    printer_sim::SimThread running(sim);
    // The caller already holds the sending flag; the command still goes through and the flag keeps
    // the caller's "1".
    platform::profile::writeText(state::sharedStatePath(usbProfile()), drvmsg::kSection, drvmsg::kMsgSending, "1");
    EXPECT_EQ(ask(usbProfile(), "IdentifyFinger?").second, 6176u);
    EXPECT_EQ(msg(usbProfile(), drvmsg::kMsgSending), "1");
}

TEST_F(DeviceCommand, APrinterThatDoesNotAnswerGivesAnErrorAndAnUntouchedBuffer) {
    printer_sim::SimThread running(sim);
    sim.script(printer_sim::Action::silence());
    const auto started = std::chrono::steady_clock::now();
    const auto [status, value] = ask(usbProfile(), "IdentifyFinger?");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(status, 21u);  // ERROR_NOT_READY
    // Zero is the buffer's starting value, so nothing was written into it.
    EXPECT_EQ(value, 0u);
    // The sending flag is cleared even when the printer never answers.
    EXPECT_EQ(msg(usbProfile(), drvmsg::kMsgSending), "0");
}

}  // namespace
}  // namespace kvx::spooler_path
