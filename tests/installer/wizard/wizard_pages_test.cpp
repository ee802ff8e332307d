// The installer wizard's pages on the headless host over a recording installer: where page
// 1 leads for each installed state, the add-or-remove page, the driver boxes in add and
// remove mode, the device check, the runs with their result lines, the address dialog and
// the finish page's restart.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "installer/wizard/install_sheet.h"
#include "installer/wizard/recording_backend.h"
#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_resources.h"
#include "installer/wizard/wizard_script.h"
#include "installer/wizard/wizard_strings.h"
#include "platform/ui/headless.h"

namespace kvx::installer::wizard::testing {
namespace {

namespace ui = platform::ui;
using platform::gdi::rgb;

// Each test sets the backend's fields first and only then calls open(), because the wizard reads
// the installed state and device answers from the backend as its pages run.
class WizardPagesTest : public ::testing::Test {
protected:
    void open() {
        // Replaces any earlier wizard, which lets a case loop open a fresh one on each pass.
        wizard = std::make_unique<InstallSheet>(host, backend);
        // Each finished run appends its result lines here, so a run that stops before its end
        // leaves done empty.
        wizard->onRunDone([this](const RunLines& lines) { done.push_back(lines); });
        wizard->sheet().open();
    }

    // Runs `script`; its failure fails the test.
    void run(const std::string& script) {
        // out is never cleared, so the transcript printed on a failure covers every script run so
        // far in the test.
        std::string error;
        EXPECT_TRUE(runWizardScript(*wizard, host, script, out, &error)) << error << "\n" << out.str();
    }

    // The template id of the active page, e.g. IDD_PROGRESS while the run shows.
    int front() { return wizard->sheet().templateOf(wizard->sheet().active()); }
    ui::Dialog& page() { return *wizard->sheet().dialog(wizard->sheet().active()); }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : host.messageBoxes().shown()) texts.push_back(box.caption + ": " + box.text);
        return texts;
    }

    // backend and host are declared before wizard, so they are constructed before it and destroyed
    // after it.
    RecordingBackend backend;
    ui::HeadlessUi host{wizardResources()};
    std::unique_ptr<InstallSheet> wizard;
    std::ostringstream out;
    std::vector<RunLines> done;
};

TEST_F(WizardPagesTest, AWholeInstallOfBothBuildsByThePages) {
    open();
    EXPECT_FALSE(wizard->sheet().helpVisible());
    EXPECT_EQ(wizard->sheet().caption(), "Duorexa驱动安装程序");
    EXPECT_EQ(wizard->sheet().wizardButtons(), ui::PSWIZB_NEXT);
    // The address is given before the run asks for it. 1025 and 1026 tick the local and network
    // print boxes, as the description texts in a later test show.
    run("address 192.168.7.21\nnext\nclick 1025\nclick 1026\nnext\nwait 200");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"安全通知: 为确保您的打印机可正常安装，请关闭杀毒软件。"});
    EXPECT_EQ(host.messageBoxes().shown()[0].icon, ui::MessageBoxIcon::Warning);
    ASSERT_EQ(front(), IDD_PROGRESS);
    // The transcript reads: the first page (106), the security notice, the selection page (108),
    // the progress page (110), the address dialog (135), and then the four result lines.
    EXPECT_EQ(out.str(), "page 106\nmessage 安全通知: 为确保您的打印机可正常安装，请关闭杀毒软件。\npage 108\npage 110\n"
                         "dialog 135\nresult top: \nresult status: 本地打印驱动安装成功!\n"
                         "result from: 网络打印驱动安装成功!\nresult to: \n");
    // The device check (rescan and two 7000 ms pumps) runs before the progress page attaches. Only
    // the USB build asks for a log folder, and the typed address becomes the port just before the
    // network install.
    EXPECT_EQ(backend.calls,
              (std::vector<std::string>{"prepare", "rescan", "pump 7000", "pump 7000", "attach", "classify usb",
                                        "both", "logfolder usb", "install usb", "classify net", "port 192.168.7.21",
                                        "install net"}));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, "本地打印驱动安装成功!");
    EXPECT_EQ(done[0].from, "网络打印驱动安装成功!");
    EXPECT_EQ(done[0].top, "");
    EXPECT_EQ(done[0].to, "");
    // After the run the bar is hidden and back at 0, only Next is offered, and Cancel is both
    // disabled and refused.
    EXPECT_FALSE(page().isVisible(IDC_PROGRESS));
    EXPECT_EQ(page().position(IDC_PROGRESS), 0);
    EXPECT_EQ(wizard->sheet().wizardButtons(), ui::PSWIZB_NEXT);
    EXPECT_FALSE(wizard->sheet().cancelEnabled());
    EXPECT_FALSE(wizard->sheet().cancel());

    run("next\npage 111");
    EXPECT_EQ(wizard->sheet().wizardButtons(), ui::PSWIZB_FINISH);
    EXPECT_FALSE(wizard->sheet().cancelVisible());
    EXPECT_EQ(wizard->sheet().finishText(), "完成");
    EXPECT_EQ(page().checked(IDC_RESTART), ui::BST_CHECKED);
    // After 1038 is clicked, finishing calls both openManual and restartMachine and closes the
    // sheet.
    run("click 1038\nfinish");
    EXPECT_TRUE(backend.called("manual"));
    EXPECT_TRUE(backend.called("restart"));
    EXPECT_TRUE(wizard->sheet().closed());
}

TEST_F(WizardPagesTest, TheFirstPageLeadsByWhatIsInstalled) {
    struct Case {
        bool local, network;
        int page;
        int operation;
        bool localBox, networkBox;  // enabled on page 3
        const char* localText;
    };
    // With exactly one build installed, page 1 leads to the add-or-remove page with no operation
    // chosen. With none or both installed, the operation is fixed and page 2 is skipped.
    const Case cases[] = {
        {false, false, IDD_SELECT, kAdd, true, true, "安装本地打印驱动"},
        {true, true, IDD_SELECT, kRemove, true, true, "卸载本地打印驱动"},
        {true, false, IDD_OPERATION, kNoOperation, false, false, ""},
        {false, true, IDD_OPERATION, kNoOperation, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.local) + std::to_string(c.network));
        // A fresh backend clears the previous case's calls and answers before open() builds a new
        // wizard.
        backend = RecordingBackend{};
        backend.localInstalled = c.local;
        backend.networkInstalled = c.network;
        open();
        run("next");
        EXPECT_EQ(front(), c.page);
        EXPECT_EQ(wizard->state().operation, c.operation);
        if (c.page != IDD_SELECT) {
            EXPECT_EQ(wizard->sheet().wizardButtons(), ui::PSWIZB_BACK) << "nothing chosen yet";
            continue;
        }
        EXPECT_EQ(page().text(IDC_LOCAL_PRINT), c.localText);
        EXPECT_EQ(page().isEnabled(IDC_LOCAL_PRINT), c.localBox);
        EXPECT_EQ(page().isEnabled(IDC_NETWORK_PRINT), c.networkBox);
        // In remove mode the local scan box must be disabled.
        EXPECT_FALSE(page().isEnabled(IDC_LOCAL_SCAN) && c.operation == kRemove) << "no scanner is ever installed";
        EXPECT_EQ(wizard->sheet().wizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
        run("back\npage 106");
    }
}

TEST_F(WizardPagesTest, AddOrRemoveSetsTheBoxesOfPageThree) {
    backend.localInstalled = true;
    open();
    // 1024 picks removal; 1023, used further down, picks adding.
    run("next\npage 107\nclick 1024");
    EXPECT_EQ(page().text(IDC_DESCRIPTION), "卸载驱动。\n\n");
    EXPECT_EQ(wizard->sheet().wizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    run("next\npage 108");
    EXPECT_EQ(page().text(IDC_NETWORK_PRINT), "卸载网络打印驱动");
    EXPECT_EQ(page().text(IDC_OPERATION_GROUP), "选择操作");
    EXPECT_TRUE(page().isEnabled(IDC_LOCAL_PRINT));
    EXPECT_FALSE(page().isEnabled(IDC_NETWORK_PRINT)) << "the network build is not installed";
    // A click on a disabled box is refused and changes nothing.
    EXPECT_FALSE(page().click(IDC_NETWORK_PRINT));
    run("click 1025");
    EXPECT_EQ(page().text(IDC_DESCRIPTION), "本地打印驱动提供本地打印支持。\n\n");
    // Back goes to page 2 (the operation was not fixed on page 1); adding instead frees the
    // network box and locks the installed local one, which no longer counts as chosen.
    run("back\npage 107\nclick 1023\nnext\npage 108");
    EXPECT_EQ(page().text(IDC_LOCAL_PRINT), "安装本地打印驱动");
    EXPECT_FALSE(page().isEnabled(IDC_LOCAL_PRINT));
    EXPECT_TRUE(page().isEnabled(IDC_NETWORK_PRINT));
    EXPECT_FALSE(wizard->state().selection[kLocalPrint]);
    EXPECT_EQ(page().checked(IDC_LOCAL_PRINT), ui::BST_UNCHECKED);
    run("click 1026");
    EXPECT_EQ(page().text(IDC_DESCRIPTION), "网络打印驱动提供网络打印支持。\n\n");
}

TEST_F(WizardPagesTest, NextWithoutAPrintBuildWarnsAndStays) {
    open();
    run("next");
    std::string error;
    // The first Next showed the security notice, so this Next adds a second box. Because nothing
    // is selected, the script fails and the page stays.
    EXPECT_FALSE(runWizardScript(*wizard, host, "next", out, &error));
    EXPECT_EQ(front(), IDD_SELECT);
    ASSERT_EQ(host.messageBoxes().shown().size(), 2u);
    EXPECT_EQ(host.messageBoxes().shown()[1].caption, "KVX520DLSetup");
    EXPECT_EQ(host.messageBoxes().shown()[1].text, "未选择任何操作！请选择安装/卸载本地打印驱动选项");
    EXPECT_EQ(host.messageBoxes().shown()[1].icon, ui::MessageBoxIcon::Warning);
    EXPECT_EQ(wizard->sheet().wizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    EXPECT_FALSE(wizard->sheet().cancelEnabled());
    // Ticking only the network build goes straight to the progress page.
    run("click 1026\nnext\npage 110");
}

TEST_F(WizardPagesTest, TheDeviceCheckRescansAndWaitsBeforeAUsbInstall) {
    struct Case {
        bool scanner, before, after;
        bool passes;
        std::vector<std::string> calls;
    };
    // With the scanner interface present, the check is skipped entirely. Otherwise it rescans and
    // pumps twice, even when the printer was present beforehand. A printer still missing after the
    // rescan fails the check.
    const Case cases[] = {
        {true, false, false, true, {}},
        {false, true, true, true, {"rescan", "pump 7000", "pump 7000"}},  // the check always rescans first
        {false, false, true, true, {"rescan", "pump 7000", "pump 7000"}},
        {false, false, false, false, {"rescan", "pump 7000", "pump 7000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scanner) + std::to_string(c.before) + std::to_string(c.after));
        backend = RecordingBackend{};
        backend.scannerPresent = c.scanner;
        backend.printerPresent = c.before;
        backend.printerPresentAfterRescan = c.after;
        open();
        run("next\nclick 1025");
        // Cleared so that only what the Next from page 3 triggers is examined. The filter below
        // then keeps only the rescan and pump entries.
        backend.calls.clear();
        wizard->sheet().next();
        std::vector<std::string> checks;
        for (const auto& call : backend.calls) {
            if (call == "rescan" || call.starts_with("pump")) checks.push_back(call);
        }
        EXPECT_EQ(checks, c.calls);
        if (c.passes) {
            EXPECT_EQ(front(), IDD_PROGRESS);
            // Index 2 is the selection page; after a passing check its description line is empty.
            EXPECT_EQ(wizard->sheet().dialog(2)->text(IDC_DESCRIPTION_LINE), "");
        } else {
            EXPECT_EQ(front(), IDD_SELECT);
            EXPECT_EQ(page().text(IDC_DESCRIPTION_LINE), "正在更新硬件信息!");
            const auto& last = host.messageBoxes().shown().back();
            EXPECT_EQ(last.caption, "Duorexa驱动安装");
            EXPECT_EQ(last.text, kNoDeviceText);
        }
    }
}

TEST_F(WizardPagesTest, AFailedUsbBuildIsClearedAndTheNetworkBuildStillInstalls) {
    backend.installResults[Build::Usb] = 5;
    open();
    run("address 10.1.2.3\nnext\nclick 1025\nclick 1026\nnext\nwait 200");
    // After USB failure 5, the wizard waits 1000 ms and removes the USB print and scanner traces,
    // then goes on with the network build.
    EXPECT_EQ(backend.calls,
              (std::vector<std::string>{"prepare", "rescan", "pump 7000", "pump 7000", "attach", "classify usb",
                                        "both", "logfolder usb", "install usb", "sleep 1000", "remove usb", "scanner remove usb", "classify net",
                                        "port 10.1.2.3", "install net"}));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, "本地打印驱动安装失败!");
    EXPECT_EQ(done[0].from, "错误代码：");
    EXPECT_EQ(done[0].to, "5");
    EXPECT_EQ(done[0].top, "网络打印驱动安装成功!");
}

TEST_F(WizardPagesTest, ANetworkPortFailureSkipsTheDriverAndClearsTraces) {
    backend.portResult = 87;
    open();
    run("address 10.1.2.3\nnext\nclick 1026\nnext\nwait 200");
    // Port failure 87 skips the network driver and still removes the network build.
    EXPECT_FALSE(backend.called("install net"));
    EXPECT_TRUE(backend.called("remove net"));
    EXPECT_FALSE(backend.called("logfolder usb")) << "the USB build was not selected";
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].from, "网络打印驱动安装失败!");
    EXPECT_EQ(done[0].status, "") << "a build not selected writes nothing";
    EXPECT_EQ(done[0].top, "");
}

TEST_F(WizardPagesTest, AWholeRemovalOfBothBuilds) {
    backend.localInstalled = true;
    backend.networkInstalled = true;
    open();
    run("next\nclick 1025\nclick 1026\nnext\nwait 200\nnext\nclick 1034\nfinish");
    // Removal makes no device check, asks for no log folder and adds no port.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"prepare", "attach", "classify usb", "remove usb",
                                                       "scanner remove usb", "remove net"}));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, "本地打印驱动卸载成功!");
    EXPECT_EQ(done[0].from, "网络打印驱动卸载成功!");
    EXPECT_TRUE(wizard->sheet().closed());
    EXPECT_FALSE(backend.called("restart")) << "the restart box was cleared";
}

TEST_F(WizardPagesTest, AScannerRemovalFailureCountsAsTheUsbResult) {
    backend.localInstalled = true;
    backend.networkInstalled = true;
    // The USB print removal returns 0, but the scanner's 3001 becomes the USB result and its error
    // code.
    backend.scannerRemoveResult = 3001;
    open();
    run("next\nclick 1025\nnext\nwait 200");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, "本地打印驱动卸载失败!");
    EXPECT_EQ(done[0].to, "3001");
    EXPECT_EQ(done[0].from, "错误代码：");
}

TEST_F(WizardPagesTest, ARefusedRestartKeepsTheWizardOpen) {
    backend.restartAllowed = false;
    open();
    run("next\nclick 1026\naddress 1.2.3.4\nnext\nwait 200\nnext");
    std::string error;
    // A refused restart makes finish fail and leaves the sheet open.
    EXPECT_FALSE(runWizardScript(*wizard, host, "finish", out, &error));
    EXPECT_TRUE(backend.called("restart"));
    EXPECT_FALSE(wizard->sheet().closed());
}

TEST_F(WizardPagesTest, StepLabelsMarkThePagesOwnStep) {
    backend.localInstalled = true;
    open();
    // The scripts run one after another, so each step starts from the page the previous step left.
    const struct {
        const char* script;
        int page;
        int ownStep;
    } steps[] = {{"", IDD_WELCOME, 1}, {"next", IDD_OPERATION, 2}, {"click 1023\nnext", IDD_SELECT, 2},
                 {"click 1026\naddress 1.2.3.4\nnext", IDD_PROGRESS, 3}, {"wait 200\nnext", IDD_FINISH, 4}};
    for (const auto& step : steps) {
        run(step.script);
        ASSERT_EQ(front(), step.page);
        for (int label = 0; label < 4; ++label) {
            const ui::ControlState* state = page().control(IDC_STEP1 + label);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->text, kStepTexts[static_cast<std::size_t>(label)]);
            // Only the page's own step label is white; the other three are grey.
            EXPECT_EQ(state->textColor, label + 1 == step.ownStep ? rgb(0xFF, 0xFF, 0xFF) : rgb(0xC3, 0xC3, 0xC3))
                << "page " << step.page << " label " << label;
            EXPECT_TRUE(state->transparent);
            ASSERT_TRUE(state->font.has_value());
            EXPECT_EQ(state->font->pixelHeight, 16);
            EXPECT_TRUE(state->font->bold);
            EXPECT_TRUE(state->visible);
        }
        EXPECT_EQ(page().background(), platform::gdi::kWhite);
    }
}

TEST_F(WizardPagesTest, TheAddressDialogTakesOnlyAFullAddressAndItsCancelEndsTheInstaller) {
    open();
    run("next\nclick 1026");
    // This handler runs when the address dialog opens during the run.
    host.onModal(IDD_IPADDRESS, [](ui::Dialog& dialog) {
        EXPECT_EQ(dialog.caption(), "设置网络打印机");
        EXPECT_TRUE(dialog.addressBlank(IDC_IPADDRESS)) << "the dialog starts empty";
        // With the third field blank, OK shows the warning and the dialog stays open. Cancel then
        // ends the installer with status 0, before any port is added or the run finishes.
        dialog.typeAddress(IDC_IPADDRESS, {std::uint8_t{192}, std::uint8_t{168}, std::nullopt, std::uint8_t{7}});
        dialog.click(ui::IDOK);
        EXPECT_FALSE(dialog.ended());
        dialog.click(ui::IDCANCEL);
    });
    run("next\nwait 200");
    ASSERT_FALSE(host.messageBoxes().shown().empty());
    EXPECT_EQ(host.messageBoxes().shown().back().caption, "警告");
    EXPECT_EQ(host.messageBoxes().shown().back().text, "IP输入错误，请重新输入！");
    EXPECT_EQ(backend.endedWith, 0);
    EXPECT_TRUE(backend.ports.empty());
    EXPECT_TRUE(done.empty()) << "the run stopped where the installer ends";
}

TEST_F(WizardPagesTest, ACancelledLogFolderEndsTheInstallerBeforeAnyDriver) {
    backend.logFolderChosen = false;
    open();
    // A cancelled log folder choice ends the installer with status 0 before the USB driver is
    // installed.
    run("next\nclick 1025\nnext\nwait 200");
    EXPECT_EQ(backend.endedWith, 0);
    EXPECT_FALSE(backend.called("install usb"));
}

}  // namespace
}  // namespace kvx::installer::wizard::testing
