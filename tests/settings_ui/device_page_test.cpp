// The device functions page through the headless sheet host, with its device commands
// going as printer data through the spooler path to the printer simulator.
#include <gtest/gtest.h>

#include "device_page_fixture.h"
#include "settings_ui/pages.h"

namespace kvx::test {
namespace {

using namespace platform;
using printer_sim::Action;

// Controls that stay disabled until the administrator logs in; 1126 is the login button, the only
// one enabled before that.
constexpr int kUnlockedByLogin[] = {1526, 1529, 1528, 1527, 1520, 1521, 1522, 1539, 1538, 1542, 1543, 1523};

class DevicePage : public DeviceSheetTest {};

TEST_F(DevicePage, WrongPasswordKeepsThePageLockedAndSaysSo) {
    installPrinter(Build::Usb);
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    std::string boxAfterWrongTry = "<unset>";
    // Types a wrong password and reads the box after the click: a wrong try empties the box and
    // keeps the dialog open.
    ui.onModal(settings_ui::kAdministratorLoginDialog, [&](ui::Dialog& dialog) {
        dialog.type(1530, "1234");
        dialog.click(1531);
        boxAfterWrongTry = dialog.text(1530);
        EXPECT_FALSE(dialog.ended());  // a wrong password leaves the dialog open for another try
    });
    ASSERT_TRUE(page->click(1126));
    // Exactly one warning box appears, every login-gated control stays disabled, and no
    // fingerprint command goes out.
    ASSERT_EQ(ui.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(ui.messageBoxes().shown()[0].text, "密码错误，请重新输入");
    EXPECT_EQ(ui.messageBoxes().shown()[0].caption, "密码错误");
    EXPECT_EQ(ui.messageBoxes().shown()[0].icon, ui::MessageBoxIcon::Warning);
    EXPECT_EQ(boxAfterWrongTry, "");
    for (int id : kUnlockedByLogin) EXPECT_FALSE(page->isEnabled(id)) << id;
    EXPECT_TRUE(page->isEnabled(1126));
    EXPECT_TRUE(fingerCommands().empty());
}

TEST_F(DevicePage, RightPasswordInAnyLetterCaseUnlocksAndSendsTheStoredSwitch) {
    installPrinter(Build::Usb);
    // An administrator password set earlier with letters: the page compares without case.
    ASSERT_TRUE(state::storeAdministratorPassword(usbProfile(), kEnvironmentX64, "Secret9"));
    setStateValue(Build::Usb, state::jobinfo::kSection, state::jobinfo::kFingerSwitch, "1");
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page, "sECRET9");
    EXPECT_TRUE(ui.messageBoxes().shown().empty());
    for (int id : kUnlockedByLogin) EXPECT_TRUE(page->isEnabled(id)) << id;
    EXPECT_FALSE(page->isEnabled(1126));
    // The stored switch "1" checks 1542 and makes login send On; 1528 is checked by default, and
    // the exchange leaves msgSending and msgCode at 0.
    EXPECT_EQ(page->checked(1528), ui::BST_CHECKED);
    EXPECT_EQ(page->checked(1542), ui::BST_CHECKED);
    EXPECT_EQ(page->checked(1543), ui::BST_UNCHECKED);
    EXPECT_EQ(fingerCommands(), std::vector<std::string>{"StartFinger=On;"});
    EXPECT_EQ(stateValue(Build::Usb, "DRVMSG", "msgSending"), "0");
    EXPECT_EQ(stateValue(Build::Usb, "DRVMSG", "msgCode"), "0");
}

TEST_F(DevicePage, SwitchAndSaveSendsTheCommandAndTheStateReadsBack) {
    installPrinter(Build::Usb);
    {
        ui::Dialog* page = openFunctionsPage(Build::Usb);
        ASSERT_NE(page, nullptr);
        logIn(*page);
        // Without a stored switch, login checks 1543 and sends Off. Picking 1542 and saving with
        // 1523 then sends On, and the simulator and JobInfo both end up on.
        EXPECT_EQ(page->checked(1543), ui::BST_CHECKED);  // no stored switch: off
        ASSERT_TRUE(page->click(1542));
        ASSERT_TRUE(page->click(1523));
        EXPECT_EQ(fingerCommands(), (std::vector<std::string>{"StartFinger=Off;", "StartFinger=On;"}));
        EXPECT_EQ(sim.state().settings.at("StartFinger"), "On");
        EXPECT_EQ(stateValue(Build::Usb, "JobInfo", "fingerswitch"), "1");
        sheet->sheet().cancel();
        sheet.reset();
    }
    // A new sheet: the stored switch comes back and is what login sends.
    settings_ui::resetProcessState();
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page);
    EXPECT_EQ(page->checked(1542), ui::BST_CHECKED);
    EXPECT_EQ(fingerCommands().back(), "StartFinger=On;");
}

TEST_F(DevicePage, SaveSendsOnlyWhatChanged) {
    installPrinter(Build::Usb);
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page);
    const auto afterLogin = fingerCommands();
    // Untouched switch: nothing sent, nothing written.
    ASSERT_TRUE(page->click(1523));
    EXPECT_EQ(fingerCommands(), afterLogin);
    EXPECT_EQ(stateValue(Build::Usb, "JobInfo", "fingerswitch"), "<missing>");
    // On and back off: the stored state is written again, but no command goes out.
    ASSERT_TRUE(page->click(1542));
    ASSERT_TRUE(page->click(1543));
    ASSERT_TRUE(page->click(1523));
    EXPECT_EQ(fingerCommands(), afterLogin);
    EXPECT_EQ(stateValue(Build::Usb, "JobInfo", "fingerswitch"), "0");
}

TEST_F(DevicePage, RefreshListsThePrintersNames) {
    installPrinter(Build::Usb);
    sim.update([](printer_sim::SimState& s) { s.fingerprintNames = {"Anna", "Ben"}; });
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page);
    // Refresh (1538) sends FingerName? and fills list 1527 from the reply.
    ASSERT_TRUE(page->click(1538));
    EXPECT_EQ(page->items(1527), (std::vector<std::string>{"Anna", "Ben"}));
    EXPECT_EQ(stateValue(Build::Usb, "DRVMSG", "msgCode"), "0");
    // A reply of another form, as the printer gives it.
    sim.script(Action::rawReply("9,Tom-Jerry;"));
    ASSERT_TRUE(page->click(1538));
    EXPECT_EQ(page->items(1527), (std::vector<std::string>{"Tom", "Jerry"}));
}

TEST_F(DevicePage, RegistrationChecksTheNameBeforeAnythingIsSent) {
    installPrinter(Build::Usb);
    sim.update([](printer_sim::SimState& s) { s.fingerprintNames = {"Tom"}; });
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page);
    struct Case {
        std::string name;
        const char* text;
        const char* caption;
    } refused[] = {
        {"a-b", "姓名中不能含有\"-\"!!", "姓名填写错误"},
        {"a;b", "姓名中不能含有\";\"!!", "姓名填写错误"},
        {"", "指纹姓名不能为空!!", "请填写姓名"},
        {std::string(21, 'x'), "指纹姓名过长!!", "请重新填写姓名"},
        {"tom", "该姓名已注册!!", "请重新填写姓名"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::size_t boxes = ui.messageBoxes().shown().size();
        page->type(1526, c.name);
        ASSERT_TRUE(page->click(1520));
        ASSERT_EQ(ui.messageBoxes().shown().size(), boxes + 1);
        EXPECT_EQ(ui.messageBoxes().shown().back().text, c.text);
        EXPECT_EQ(ui.messageBoxes().shown().back().caption, c.caption);
        EXPECT_EQ(ui.messageBoxes().shown().back().icon, ui::MessageBoxIcon::Warning);
        // Each attempt refreshes the list first, so FingerName? is the last command sent and the
        // [FINGER] key is never written.
        EXPECT_EQ(fingerCommands().back(), "FingerName?");  // the list was refreshed, nothing registered
        EXPECT_EQ(stateValue(Build::Usb, "FINGER", "RegisterFinger"), "<missing>");
    }
    // Twenty characters are accepted: the name goes to [FINGER] before the command.
    const std::string twenty(20, 'z');
    page->type(1526, twenty);
    const std::size_t boxes = ui.messageBoxes().shown().size();
    ASSERT_TRUE(page->click(1520));
    EXPECT_EQ(ui.messageBoxes().shown().size(), boxes);
    EXPECT_EQ(fingerCommands().back(), "RegisterFinger");
    EXPECT_EQ(stateValue(Build::Usb, "FINGER", "RegisterFinger"), twenty);
    EXPECT_EQ(stateValue(Build::Usb, "DRVMSG", "msgCode"), "6177");
    EXPECT_EQ(stateValue(Build::Usb, "DRVMSG", "msgSending"), "0");
}

TEST_F(DevicePage, IdentificationAndDeletionLeaveThePrintersAnswerInMsgCode) {
    installPrinter(Build::Usb);
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page);
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::optional<Action> scripted;
        int selection;
        bool all;
        int button;
        const char* command;
        const char* msgCode;
        std::vector<std::string> listAfter;
    } cases[] = {
        {"identify, none registered", {}, std::nullopt, -1, false, 1521, "IdentifyFinger?", "6019", {}},
        {"identify", {"Ann"}, std::nullopt, -1, false, 1521, "IdentifyFinger?", "6176", {}},
        {"delete one", {"Ann", "Bo"}, std::nullopt, 1, false, 1522, "DeleteSingleFinger", "6178", {"Ann"}},
        {"delete one refused", {"Ann"}, Action::rawReply("6112,DeleteSingleFinger,Fail;"), 0, false, 1522,
         "DeleteSingleFinger", "6112", {"Ann"}},
        {"delete all", {"Ann", "Bo"}, std::nullopt, -1, true, 1522, "DeleteAllFinger?", "6179", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim.update([&](printer_sim::SimState& s) { s.fingerprintNames = c.names; });
        ASSERT_TRUE(page->click(1538));
        // 1529 selects delete-all and 1528 delete-one; a selection is chosen in 1527 only for
        // single deletion.
        ASSERT_TRUE(page->click(c.all ? 1529 : 1528));
        if (c.selection >= 0) {
            ASSERT_TRUE(page->choose(1527, c.selection));
        }
        // A scripted reply replaces the simulator's answer for the next command, so the refused
        // deletion leaves its name in place.
        if (c.scripted) sim.script(*c.scripted);
        const std::size_t before = fingerCommands().size();
        ASSERT_TRUE(page->click(c.button));
        const auto sent = fingerCommands();
        ASSERT_GT(sent.size(), before);
        EXPECT_EQ(sent[before], c.command);
        EXPECT_EQ(stateValue(Build::Usb, "DRVMSG", "msgCode"), c.button == 1522 ? "0" : c.msgCode)
            << "deletion ends with the refresh, which leaves 0";
        if (c.button == 1522) {
            EXPECT_EQ(sent.back(), "FingerName?");
            EXPECT_EQ(page->items(1527), c.listAfter);
        }
    }
    EXPECT_TRUE(ui.messageBoxes().shown().empty());
}

TEST_F(DevicePage, DeletingOneWithoutAChoiceAsksForOne) {
    installPrinter(Build::Usb);
    sim.update([](printer_sim::SimState& s) { s.fingerprintNames = {"Ann"}; });
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page);
    ASSERT_TRUE(page->click(1538));
    // With no entry chosen, single deletion asks for one by message box; no command is sent,
    // nothing is written, and the simulator keeps its name.
    ASSERT_TRUE(page->click(1522));
    ASSERT_EQ(ui.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(ui.messageBoxes().shown()[0].text, "请选择需要删除的指纹");
    EXPECT_EQ(ui.messageBoxes().shown()[0].caption, "未选择要删除的指纹");
    for (const auto& command : fingerCommands()) EXPECT_NE(command, "DeleteSingleFinger");
    EXPECT_EQ(stateValue(Build::Usb, "FINGER", "DeleteSingleFinger"), "<missing>");
    EXPECT_EQ(sim.state().fingerprintNames, std::vector<std::string>{"Ann"});
}

TEST_F(DevicePage, WhileTheMonitorHoldsTheExchangeNothingIsSentOrWritten) {
    installPrinter(Build::Usb);
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page);
    // msgSending 1 marks the exchange as held by the monitor. After every button is clicked, the
    // state file stays byte for byte the same and no command is sent.
    setStateValue(Build::Usb, "DRVMSG", "msgSending", "1");
    setStateValue(Build::Usb, "DRVMSG", "msgCode", "4711");
    const std::string file = root.readHostFile(state::sharedStatePath(usbProfile()));
    const auto sent = fingerCommands();
    page->type(1526, "Ann");
    for (int button : {1521, 1538, 1520, 1522}) ASSERT_TRUE(page->click(button));
    EXPECT_EQ(root.readHostFile(state::sharedStatePath(usbProfile())), file);
    EXPECT_EQ(fingerCommands(), sent);
}

TEST_F(DevicePage, NetworkBuildOffersOnlyTheSwitchAndSendsNetCommands) {
    installPrinter(Build::Network);
    ui::Dialog* page = openFunctionsPage(Build::Network);
    ASSERT_NE(page, nullptr);
    std::vector<int> visibleButtons;
    for (const auto& control : page->controls()) {
        if (control.visible && control.layout.id > 0 && control.layout.kind != ui::ControlKind::GroupBox) {
            visibleButtons.push_back(control.layout.id);
        }
    }
    // Only the switch pair, save and login are visible controls in the network build; group boxes
    // and unnumbered controls are skipped.
    EXPECT_EQ(visibleButtons, (std::vector<int>{1542, 1543, 1523, 1126}));
    logIn(*page);
    for (int id : {1542, 1543, 1523}) EXPECT_TRUE(page->isEnabled(id)) << id;
    // Clicks on hidden controls return false and do nothing.
    EXPECT_FALSE(page->click(1539));  // never shown: no password change in this build
    EXPECT_FALSE(page->click(1520));
    ASSERT_TRUE(page->click(1542));
    ASSERT_TRUE(page->click(1523));
    // Network commands carry the NET. prefix; the first comes from login, the second from saving.
    EXPECT_EQ(fingerCommands(), (std::vector<std::string>{"NET.StartFinger=Off;", "NET.StartFinger=On;"}));
    EXPECT_EQ(stateValue(Build::Network, "JobInfo", "fingerswitch"), "1");
}

TEST(FingerNameList, RepliesGiveTheirEntries) {
    struct Case {
        const char* reply;
        std::vector<std::string> names;
    } cases[] = {
        {"3,Anna-4,Ben;", {"Anna", "Ben"}},
        {"9,Tom-Jerry;", {"Tom", "Jerry"}},
        {"1,Ann-2,Bo", {"Ann"}},  // no semicolon: only the entries a hyphen ended
        {"0,;", {}},
        {"1,--2,Bo;rest-ignored;", {"Bo"}},
        {"1,张三-2,李四;", {"张三", "李四"}},
    };
    for (const auto& c : cases) EXPECT_EQ(settings_ui::parseFingerNames(c.reply), c.names) << c.reply;
    // A name is cut at 255 characters: 300 n's give 255.
    EXPECT_EQ(settings_ui::parseFingerNames("1," + std::string(300, 'n') + ";")[0].size(), 255u);
}

}  // namespace
}  // namespace kvx::test
