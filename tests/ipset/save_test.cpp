// "保存网络参数设置": the change command and what the dialog shows afterwards.
#include <gtest/gtest.h>

#include "ipset/ipset_fixture.h"

namespace kvx::ipset::testing {
namespace {

// Mask and gateway the simulated printer reports in its query answer; only the address differs
// between the tests below.
const IpAddress kMask{255, 255, 255, 0};
const IpAddress kGateway{192, 168, 1, 1};

// 192.168.1.60 / 255.255.0.0 / 192.168.1.254 as raw bytes, written out by hand.
const std::string kSetIp("SetIP=\xC0\xA8\x01\x3C\xFF\xFF\x00\x00\xC0\xA8\x01\xFE;", 19);

// Fills the three new-setting fields with the values that kSetIp holds as bytes. ASSERT_TRUE in a
// void helper returns only from the helper, so the calling test goes on even if a field refused
// the input.
void typeNewSettings(platform::ui::Dialog& dialog) {
    using F = std::uint8_t;
    ASSERT_TRUE(dialog.typeAddress(IDC_NEW_ADDRESS, {F{192}, F{168}, F{1}, F{60}}));
    ASSERT_TRUE(dialog.typeAddress(IDC_NEW_MASK, {F{255}, F{255}, F{0}, F{0}}));
    ASSERT_TRUE(dialog.typeAddress(IDC_NEW_GATEWAY, {F{192}, F{168}, F{1}, F{254}}));
}

TEST_F(IpSetTest, SaveIsOnlyPossibleAfterASuccessfulQuery) {
    openDialog();
    // Before any query the Save button is disabled, a click on it is refused, and the new-address
    // field refuses typing, even of an empty address.
    EXPECT_FALSE(dialog->isEnabled(IDC_SAVE));
    EXPECT_FALSE(dialog->click(IDC_SAVE));
    EXPECT_FALSE(dialog->typeAddress(IDC_NEW_ADDRESS, {}));
}

TEST_F(IpSetTest, SaveOverTheNetworkSendsTheChangeOnAConnectionOfItsOwn) {
    listenTcp();
    setDriverAddress("127.0.0.1");
    answerQuery({127, 0, 0, 1}, kMask, kGateway, true);
    openDialog();
    // Save becomes possible only after a successful query, as the previous test shows.
    ASSERT_TRUE(dialog->click(IDC_FIND));
    typeNewSettings(*dialog);

    ASSERT_TRUE(dialog->click(IDC_SAVE));

    // The save uses a connection of its own: after the query's close-and-check pair comes a second
    // NET.CloseSocket? before the change. Over the network every command carries the NET. prefix.
    std::vector<std::string> expected{"NET.CloseSocket?", "NET.CheckIP?", "NET.CloseSocket?", "NET." + kSetIp};
    EXPECT_EQ(sim.receivedCommands(), expected);
    // The printer keeps the twelve payload bytes: those after the six-character SetIP= prefix and
    // before the closing semicolon (6 + 12 + 1 = 19, the length kSetIp is built with so that its
    // zero bytes are kept).
    EXPECT_EQ(sim.state().settings["SetIP"], kSetIp.substr(6, 12));
    // After a successful save, the dialog shows the success message and takes the typed values as
    // the current settings.
    EXPECT_EQ(dialog->text(IDC_MESSAGE), "网络参数设置成功");
    EXPECT_EQ(dialog->text(IDC_CURRENT_ADDRESS), "当前IP地址：192.168.1.60");
    EXPECT_EQ(dialog->text(IDC_CURRENT_MASK), "当前子网掩码：255.255.0.0");
    EXPECT_EQ(dialog->text(IDC_CURRENT_GATEWAY), "当前默认网关：192.168.1.254");
    expectSettingsLocked(false);
    // A network link that answered records Connect as 1.
    EXPECT_EQ(winIni("Connect"), "1");
    // The tool leaves the driver's port address alone.
    EXPECT_EQ(winIni("PrintPortInUse"), "127.0.0.1");
}

TEST_F(IpSetTest, SaveOverUsbSendsTheBareCommand) {
    attachUsb();
    answerQuery({192, 168, 1, 50}, kMask, kGateway, false);
    openDialog();
    ASSERT_TRUE(dialog->click(IDC_FIND));
    typeNewSettings(*dialog);

    ASSERT_TRUE(dialog->click(IDC_SAVE));
    // Nothing is read back over USB, so let the printer's time run to take the command in.
    clock.sleep(platform::Millis{50});

    // Over USB the commands go out bare, with no NET. prefix and no CloseSocket? around them.
    EXPECT_EQ(sim.receivedCommands(), (std::vector<std::string>{"CheckIP?", kSetIp}));
    EXPECT_EQ(sim.state().settings["SetIP"], kSetIp.substr(6, 12));
    EXPECT_EQ(dialog->text(IDC_MESSAGE), "网络参数设置成功");
    expectSettingsLocked(false);
    // The USB path records no Connect value at all.
    EXPECT_EQ(winIni("Connect"), "<missing>");
}

TEST_F(IpSetTest, SaveWhenThePrinterIsGoneLocksEverythingWithoutABox) {
    listenTcp();
    setDriverAddress("127.0.0.1");
    answerQuery({127, 0, 0, 1}, kMask, kGateway, true);
    openDialog();
    ASSERT_TRUE(dialog->click(IDC_FIND));
    // Connect is 1 after the query, so the save must be the step that changes it to 0.
    ASSERT_EQ(winIni("Connect"), "1");
    typeNewSettings(*dialog);
    // The driver's port now names an address where nobody listens.
    setDriverAddress("127.0.0.2");

    // The click still counts as handled although nothing reaches a printer.
    ASSERT_TRUE(dialog->click(IDC_SAVE));

    // The dialog shows the not-connected message in its message line, and no message box opens.
    EXPECT_EQ(dialog->text(IDC_MESSAGE), "未连接打印机设备");
    EXPECT_TRUE(boxes().empty());
    // Connect drops to 0 and the settings fields are locked.
    EXPECT_EQ(winIni("Connect"), "0");
    expectSettingsLocked(true);
    EXPECT_EQ(sim.receivedCommands().size(), 2u);  // nothing after the query
}

// A link whose send result a test chooses; it keeps what it was asked to send.
class FakeTransport final : public Transport {
public:
    // Holds references to the opener's fields, so every transport the opener hands out logs into
    // the same list and counter. The opener must outlive the transports.
    FakeTransport(SendResult result, bool usb, std::vector<std::string>& sent, int& receives)
        : result_(result), usb_(usb), sent_(sent), receives_(receives) {}
    // Always reports connected, so only the chosen send result steers the dialog.
    bool connected() const override { return true; }
    bool viaUsb() const override { return usb_; }
    SendResult send(std::string_view command) override {
        sent_.emplace_back(command);
        // The query always goes through, so the dialog can be filled.
        return command == "CheckIP?" ? SendResult::Sent : result_;
    }
    std::optional<Reply> receive() override {
        ++receives_;
        Reply reply{};
        std::string bytes = replyBytes({10, 1, 2, 3}, {255, 0, 0, 0}, {10, 1, 2, 1});
        std::copy(bytes.begin(), bytes.end(), reply.begin());
        return reply;
    }

private:
    SendResult result_;
    bool usb_;
    std::vector<std::string>& sent_;
    int& receives_;
};

// Its fields are read at each open() call, so result and usb must be set before the dialog opens a
// link.
class FakeOpener final : public TransportOpener {
public:
    SendResult result = SendResult::Sent;
    bool usb = false;
    std::vector<std::string> sent;
    int receives = 0;
    std::unique_ptr<Transport> open() override { return std::make_unique<FakeTransport>(result, usb, sent, receives); }
};

struct OutcomeCase {
    const char* name;
    SendResult result;
    bool usb;
    const char* message;
    bool currentTextsReset;
    int receivesAfterSave;  // network changes read the printer's answer and drop it
};

class SaveOutcome : public IpSetTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SaveOutcome, FieldsAreEmptyAndSaveIsDisabledWhateverHappened) {
    const OutcomeCase& c = GetParam();
    FakeOpener fake;
    fake.result = c.result;
    fake.usb = c.usb;
    // The dialog runs on the fake opener instead of the fixture's simulated printer.
    CnetpanelDlg procedure(fake);
    platform::ui::Dialog* d = ui.open(IDD_NETPANEL_DIALOG, procedure);
    ASSERT_TRUE(d->click(IDC_FIND));
    ASSERT_TRUE(d->isEnabled(IDC_SAVE));
    typeNewSettings(*d);
    // Receives before the save are excluded, so the check below counts only what the save itself
    // caused.
    int receivesBefore = fake.receives;

    ASSERT_TRUE(d->click(IDC_SAVE));

    // Only the query and the change reach the fake, both without a prefix, whatever the link type.
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_EQ(fake.sent[1], kSetIp);
    EXPECT_EQ(d->text(IDC_MESSAGE), c.message);
    EXPECT_EQ(fake.receives - receivesBefore, c.receivesAfterSave);
    // Points the fixture at this dialog so that expectSettingsLocked inspects it.
    dialog = d;
    expectSettingsLocked(c.currentTextsReset);
    if (!c.currentTextsReset) {
        EXPECT_EQ(d->text(IDC_CURRENT_ADDRESS), "当前IP地址：192.168.1.60");
    }
}

// The lambda makes each case's name the suffix of its test name, for example
// Outcomes/SaveOutcome.FieldsAreEmptyAndSaveIsDisabledWhateverHappened/NotSent.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SaveOutcome,
    ::testing::Values(OutcomeCase{"SentNetwork", SendResult::Sent, false, "网络参数设置成功", false, 1},
                      OutcomeCase{"SentUsb", SendResult::Sent, true, "网络参数设置成功", false, 0},
                      OutcomeCase{"NotSent", SendResult::NotSent, false, "网络参数设置失败", true, 0},
                      OutcomeCase{"NoWritePipe", SendResult::NoChannel, true, "通讯错误", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx::ipset::testing
