// The setup tool's dialog, headless, in a fresh machine root, with the printer simulator
// as its printer: on a simulated USB cable (on a clock that moves as the tool waits) or
// on a loopback TCP port (pumped in real time).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/settings.h"
#include "ipset/ipset.h"
#include "platform/profile/profile.h"
#include "platform/ui/headless.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "printer_sim/stepped_clock.h"
#include "support/temp_machine_root.h"

namespace kvx::ipset::testing {

using platform::ui::IpAddress;

inline constexpr const char* kSection = "VOZODA_DAD520AVA";
// The ids the test machine's settings file names, in the case a device reports them.
inline constexpr const char* kHardwareId = "USB\\VID_1A2B&PID_3C4D&REV_0001&MI_00";

// Address, mask and gateway as the printer sends them: four raw bytes each.
inline std::string replyBytes(const IpAddress& address, const IpAddress& mask, const IpAddress& gateway) {
    std::string bytes;
    for (const auto* part : {&address, &mask, &gateway}) {
        for (std::uint8_t b : *part) bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

inline std::string winIni(const char* key) {
    return platform::profile::readWinIniText(kSection, key, "<missing>", 64);
}

class IpSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.writeHostFile(settingsFilePath(),
                           "[Printer]\r\nUsbVendorId=1a2b\r\nUsbProductId=3c4d\r\nDefaultAddress=127.0.0.1\r\n");
        config = transportConfig(loadSettings());
        ASSERT_EQ(config.defaultAddress, "127.0.0.1");
        config.devices.real = false;  // the host's own printers take no part
        config.clock = &clock;
    }

    void TearDown() override { simThread.reset(); }

    // The simulator as a USB printer reporting `hardwareId`.
    void attachUsb(const std::string& hardwareId = kHardwareId) {
        ASSERT_TRUE(sim.attachUsb("duorexa", {hardwareId}));
        clock.attach(sim);
    }

    // The simulator on a loopback port, which the tool is told to use.
    void listenTcp() {
        auto port = sim.listenTcp(0);
        ASSERT_TRUE(port.has_value());
        config.port = *port;
        simThread = std::make_unique<printer_sim::SimThread>(sim);
    }

    // The printer answers the next address query with these values. Over TCP the opening
    // connection's close command comes first and gets no answer.
    void answerQuery(const IpAddress& address, const IpAddress& mask, const IpAddress& gateway, bool overTcp) {
        if (overTcp) sim.script(printer_sim::Action::silence());
        sim.script(printer_sim::Action::rawReply(replyBytes(address, mask, gateway)));
    }

    void setDriverAddress(const char* address) {
        platform::profile::writeWinIniText(kSection, "PrintPortInUse", address);
    }

    void openDialog() {
        opener = makeTransportOpener(config);
        procedure = std::make_unique<CnetpanelDlg>(*opener);
        dialog = ui.open(IDD_NETPANEL_DIALOG, *procedure);
        ASSERT_NE(dialog, nullptr);
    }

    const std::vector<platform::ui::MessageBoxRequest>& boxes() { return ui.messageBoxes().shown(); }

    // Every control of the settings part is disabled, the entries empty, the current
    // values without numbers.
    void expectSettingsLocked(bool currentTextsReset) {
        for (int id : {IDC_CURRENT_ADDRESS, IDC_CURRENT_MASK, IDC_CURRENT_GATEWAY, IDC_LABEL_ADDRESS, IDC_LABEL_MASK,
                       IDC_LABEL_GATEWAY, IDC_NEW_ADDRESS, IDC_NEW_MASK, IDC_NEW_GATEWAY, IDC_SAVE}) {
            EXPECT_FALSE(dialog->isEnabled(id)) << "control " << id;
        }
        for (int id : {IDC_NEW_ADDRESS, IDC_NEW_MASK, IDC_NEW_GATEWAY}) {
            EXPECT_TRUE(dialog->addressBlank(id)) << "control " << id;
        }
        if (currentTextsReset) {
            EXPECT_EQ(dialog->text(IDC_CURRENT_ADDRESS), "当前IP地址：");
            EXPECT_EQ(dialog->text(IDC_CURRENT_MASK), "当前子网掩码：");
            EXPECT_EQ(dialog->text(IDC_CURRENT_GATEWAY), "当前默认网关：");
        }
    }

    test::TempMachineRoot root;
    platform::ui::Resources resources = makeResources();
    platform::ui::HeadlessUi ui{resources};
    printer_sim::PrinterSim sim;
    printer_sim::SteppedClock clock;
    std::unique_ptr<printer_sim::SimThread> simThread;
    TransportConfig config;
    std::unique_ptr<TransportOpener> opener;
    std::unique_ptr<CnetpanelDlg> procedure;
    platform::ui::Dialog* dialog = nullptr;
};

}  // namespace kvx::ipset::testing
