// "查找设备": where the tool finds the printer and what it shows.
#include <gtest/gtest.h>

#include "ipset/ipset_fixture.h"
#include "platform/net/tcp.h"

namespace kvx::ipset::testing {
namespace {

// Mask and gateway shared by the cases here; mostly the printer's address varies.
const IpAddress kMask{255, 255, 255, 0};
const IpAddress kGateway{192, 168, 1, 1};

// USB comes first: with a device attached, the USB form of the query is sent and the TCP listener
// standing at the driver's port is never connected to.
TEST_F(IpSetTest, UsbPrinterIsPreferredAndNoNetworkConnectionIsMade) {
    // A network peer at the driver's address that would take any connection.
    auto trap = platform::net::TcpListener::listenLoopback(0);
    ASSERT_NE(trap, nullptr);
    config.port = trap->port();
    setDriverAddress("127.0.0.1");
    attachUsb();
    answerQuery({192, 168, 1, 50}, kMask, kGateway, false);
    openDialog();

    ASSERT_TRUE(dialog->click(IDC_FIND));

    EXPECT_EQ(sim.receivedCommands(), (std::vector<std::string>{"CheckIP?"}));
    EXPECT_EQ(trap->accept(), nullptr);
    // The Connect key stays unwritten on the USB path, while the network paths below write "1" on
    // reaching the printer and "0" on finding none.
    EXPECT_EQ(winIni("Connect"), "<missing>");
    EXPECT_EQ(dialog->text(IDC_MESSAGE), "已连接打印机设备，请设置网络参数");
    EXPECT_EQ(dialog->text(IDC_CURRENT_ADDRESS), "当前IP地址：192.168.1.50");
    EXPECT_EQ(dialog->text(IDC_CURRENT_MASK), "当前子网掩码：255.255.255.0");
    EXPECT_EQ(dialog->text(IDC_CURRENT_GATEWAY), "当前默认网关：192.168.1.1");
    // The new-value entries are filled with what the printer reported, so a person edits from the
    // current settings.
    EXPECT_EQ(dialog->address(IDC_NEW_ADDRESS), (IpAddress{192, 168, 1, 50}));
    EXPECT_EQ(dialog->address(IDC_NEW_MASK), kMask);
    EXPECT_EQ(dialog->address(IDC_NEW_GATEWAY), kGateway);
    // One control from each group of the settings part, all enabled after a good reply.
    for (int id : {IDC_CURRENT_ADDRESS, IDC_LABEL_MASK, IDC_NEW_GATEWAY, IDC_SAVE}) EXPECT_TRUE(dialog->isEnabled(id));
    // The driver's address differs from the printer's.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "打印机IP与本地驱动IP不匹配，请重新设置打印机网络参数！");
}

TEST_F(IpSetTest, UsbDeviceWithAShortenedHardwareIdIsNotTheTool) {
    // The status monitor takes such a device; the tool wants the exact id and goes to the
    // network instead.
    attachUsb("USB\\VID_1A2B&PID_3C4D");
    listenTcp();
    setDriverAddress("127.0.0.1");
    answerQuery({127, 0, 0, 1}, kMask, kGateway, true);
    openDialog();

    ASSERT_TRUE(dialog->click(IDC_FIND));

    // Network commands carry the NET. prefix; the first is the opening probe's close command,
    // which answerQuery(..., true) leaves unanswered by scripting silence ahead of the reply.
    EXPECT_EQ(sim.receivedCommands(), (std::vector<std::string>{"NET.CloseSocket?", "NET.CheckIP?"}));
    EXPECT_EQ(winIni("Connect"), "1");
    EXPECT_EQ(dialog->text(IDC_MESSAGE), "已连接打印机设备，请设置网络参数");
}

TEST_F(IpSetTest, WithoutUsbAndDriverAddressTheDefaultAddressIsUsedAndTheDriverIsMissing) {
    listenTcp();
    answerQuery({127, 0, 0, 1}, kMask, {127, 0, 0, 254}, true);
    openDialog();

    ASSERT_TRUE(dialog->click(IDC_FIND));

    // Opening probes with a connection of its own, closed politely; the query has another.
    EXPECT_EQ(sim.receivedCommands(), (std::vector<std::string>{"NET.CloseSocket?", "NET.CheckIP?"}));
    EXPECT_EQ(winIni("Connect"), "1");
    EXPECT_EQ(dialog->text(IDC_MESSAGE), "已连接打印机设备，请设置网络参数");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "WARNING");
    EXPECT_EQ(boxes()[0].text, "网络打印驱动未安装！");
    // The driver field stays blank and disabled, yet saving is allowed because the printer was
    // reached.
    EXPECT_TRUE(dialog->addressBlank(IDC_DRIVER_ADDRESS));
    EXPECT_FALSE(dialog->isEnabled(IDC_DRIVER_ADDRESS));
    EXPECT_TRUE(dialog->isEnabled(IDC_SAVE));
}

struct ComparisonCase {
    const char* name;
    IpAddress printerAddress;
    bool warned;
};

class AddressComparison : public IpSetTest, public ::testing::WithParamInterface<ComparisonCase> {};

TEST_P(AddressComparison, WarnsOnlyWhenThePrinterAndTheDriverDisagree) {
    listenTcp();
    setDriverAddress("127.0.0.1");
    answerQuery(GetParam().printerAddress, kMask, kGateway, true);
    openDialog();

    ASSERT_TRUE(dialog->click(IDC_FIND));

    // The driver's address is shown whether or not it matches.
    EXPECT_EQ(dialog->text(IDC_DRIVER_ADDRESS), "127.0.0.1");
    if (GetParam().warned) {
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].caption, "WARNING");
        EXPECT_EQ(boxes()[0].text, "打印机IP与本地驱动IP不匹配，请重新设置打印机网络参数！");
    } else {
        EXPECT_TRUE(boxes().empty());
    }
    EXPECT_TRUE(dialog->isEnabled(IDC_SAVE));
}

// OtherHost differs in the last byte only, showing the comparison covers the whole address.
INSTANTIATE_TEST_SUITE_P(Cases, AddressComparison,
                         ::testing::Values(ComparisonCase{"Equal", {127, 0, 0, 1}, false},
                                           ComparisonCase{"OtherHost", {127, 0, 0, 2}, true},
                                           ComparisonCase{"OtherNetwork", {192, 168, 1, 50}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each answerQuery with overTcp queues silence then a reply, so the two calls serve the two finds
// in order: the first gets a good reply, the second a reply whose address starts with 0.
TEST_F(IpSetTest, AReplyBeginningWithZeroIsNoReply) {
    listenTcp();
    setDriverAddress("127.0.0.1");
    answerQuery({127, 0, 0, 1}, kMask, kGateway, true);
    answerQuery({0, 1, 2, 3}, kMask, kGateway, true);
    openDialog();
    ASSERT_TRUE(dialog->click(IDC_FIND));
    ASSERT_TRUE(dialog->isEnabled(IDC_SAVE));

    ASSERT_TRUE(dialog->click(IDC_FIND));

    EXPECT_EQ(dialog->text(IDC_MESSAGE), "通讯错误");
    // The failed second find resets the current texts and locks again the controls the first find
    // had enabled.
    expectSettingsLocked(true);
    // A communication error shows no message box, unlike the case with no printer.
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(winIni("Connect"), "1");  // the printer was reachable all the same
}

TEST_F(IpSetTest, SilentPrinterOverUsbIsACommunicationError) {
    attachUsb();
    sim.script(printer_sim::Action::silence());
    openDialog();

    ASSERT_TRUE(dialog->click(IDC_FIND));

    EXPECT_EQ(dialog->text(IDC_MESSAGE), "通讯错误");
    expectSettingsLocked(true);
    // A single query with no retry after the silence.
    EXPECT_EQ(sim.receivedCommands(), (std::vector<std::string>{"CheckIP?"}));
}

TEST_F(IpSetTest, NoPrinterAnywhere) {
    // A port on which nobody listens any more.
    std::uint16_t closedPort = 0;
    {
        auto listener = platform::net::TcpListener::listenLoopback(0);
        ASSERT_NE(listener, nullptr);
        closedPort = listener->port();
    }
    config.port = closedPort;
    setDriverAddress("127.0.0.1");
    openDialog();

    ASSERT_TRUE(dialog->click(IDC_FIND));

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "WARNING");
    EXPECT_EQ(boxes()[0].text, "未连接打印机设备");
    EXPECT_EQ(dialog->text(IDC_MESSAGE), "未连接打印机设备");
    // Connect is recorded as "0" when neither route finds a printer.
    EXPECT_EQ(winIni("Connect"), "0");
    expectSettingsLocked(true);
    EXPECT_FALSE(dialog->isEnabled(IDC_DRIVER_ADDRESS));
}

}  // namespace
}  // namespace kvx::ipset::testing
