// What opening a sheet does besides showing it: the shared state file's printer and port,
// the page titles from the message resource file, the item names read once per process,
// and the device sheet's pages.
#include <gtest/gtest.h>

#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "ui_plugin_fixture.h"

namespace kvx::test {
namespace {

using namespace platform;

// Adds only a path helper to the plug-in fixture; each test sets up the files it needs before
// opening a sheet.
class SheetSetup : public UiPluginTest {
protected:
    // Path of the build's message resource file for the x64 environment. The tests write page
    // titles and item names into it, and a sheet opened afterwards shows them.
    std::string messageFile(Build build = Build::Usb) {
        return state::messageResourcePath(profileFor(build), kEnvironmentX64);
    }
};

// No port is written before the sheet opens, so the zPort read back is the value the sheet itself
// wrote: USB001 for the USB build, an address for the network build.
TEST_F(SheetSetup, UnreadablePortWritesTheBuildsDefault) {
    struct Case {
        Build build;
        const char* port;
    } cases[] = {{Build::Usb, "USB001"}, {Build::Network, "192.168.1.100"}};
    for (const auto& c : cases) {
        // Reset at the start of each case, so the per-process state left by the previous build's
        // sheet does not leak into this one.
        settings_ui::resetProcessState();
        std::filesystem::create_directories(root.host(state::programFolder()));
        auto host = makeHost(c.build);
        auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
        const std::string stateFile = state::sharedStatePath(profileFor(c.build));
        // The reads use an empty default and a 64-character limit, so an entry the sheet never
        // wrote reads as "" and fails the comparison.
        EXPECT_EQ(profile::readText(stateFile, "DRVSPA", "zPort", "", 64), c.port);
        // The model entry is the build's product name, the same name makeHost gives the host as
        // the printer name.
        EXPECT_EQ(profile::readText(stateFile, "DRVDRV", "MDL", "", 64), std::string(profileFor(c.build).productName));
    }
}

TEST_F(SheetSetup, PageTitlesComeFromTheMessageFileWithDefaults) {
    {
        // The first sheet opens before any message file exists. Its own scope destroys the host
        // and sheet before the file is written.
        auto host = makeHost();
        auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
        EXPECT_EQ(sheet->sheet().title(1), "其他设置");  // no message file: the built-in title
        EXPECT_EQ(sheet->initResult(), 1u);               // the handle of the page added
    }
    // Two entries are written: T113 replaces the title of page 1, and I1247 renames a tree item,
    // which the second sheet finds under 亮度.
    ASSERT_TRUE(profile::writeText(messageFile(), "DLG_MSG", "T113", "更多设置"));
    ASSERT_TRUE(profile::writeText(messageFile(), "DLG_MSG", "I1247", "亮度"));
    // No resetProcessState runs between the two openings, yet the new title shows. Page titles are
    // therefore read on every opening, unlike the item value names below.
    auto host = makeHost();
    auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
    EXPECT_EQ(sheet->sheet().title(1), "更多设置");
    EXPECT_GE(sheet->tree()->findItem("亮度"), 0);
}

TEST_F(SheetSetup, ItemValueNamesAreReadOncePerProcess) {
    // Written before the first sheet opens, so the first read of the item names sees 深.
    ASSERT_TRUE(profile::writeText(messageFile(), "ITEM", "iv804", "深"));
    auto host = makeHost();
    {
        auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
        const int item = sheet->tree()->findItem("明亮度");
        EXPECT_EQ(sheet->tree()->rows().back().name, "旋转180度");
        // pOptParam[2] is the third value of the 明亮度 item; its text comes from iv804.
        EXPECT_EQ(cpsuiText(sheet->tree()->items()[item].pOptType->pOptParam[2].pData), "深");
    }
    // The file changes, but the process state is not reset. The second sheet on the same host must
    // still show the 深 read the first time.
    ASSERT_TRUE(profile::writeText(messageFile(), "ITEM", "iv804", "很深"));
    // Created just before the second opening, so the trace line checked below is tied to that
    // opening.
    TraceCapture traces;
    auto second = host->openDocumentSheet(host->defaultDevMode(), ui);
    const int item = second->tree()->findItem("明亮度");
    EXPECT_EQ(cpsuiText(second->tree()->items()[item].pOptType->pOptParam[2].pData), "深");
    EXPECT_TRUE(traces.contains("UI:  GetItemValues()...The values were set already."));
}

TEST_F(SheetSetup, DeviceSheetHasTheFunctionsAndAboutPagesPerBuild) {
    struct Case {
        Build build;
        const char* driverName;
        // Whether control 1520 on the functions page is visible; only the USB build shows it.
        bool registrationShown;
    } cases[] = {{Build::Usb, "Duorexa驱动", true}, {Build::Network, "Duorexa Net驱动", false}};
    for (const auto& c : cases) {
        settings_ui::resetProcessState();
        auto host = makeHost(c.build);
        auto sheet = host->openDeviceSheet(host->defaultDevMode(), ui);
        ui::PropertySheet& s = sheet->sheet();
        // Exactly two pages, functions at index 0 and about at 1. The device sheet has no option
        // tree.
        ASSERT_EQ(s.pageCount(), 2);
        EXPECT_EQ(s.title(0), "指纹识别");
        EXPECT_EQ(s.title(1), "关于");
        EXPECT_EQ(sheet->tree(), nullptr);
        // The about page is opened explicitly before its dialog's texts are read.
        s.open(1);
        EXPECT_EQ(s.dialog(1)->text(1222), c.driverName);
        EXPECT_EQ(s.dialog(1)->text(1224), "驱动版本 1.0.0");
        // Page 0 is activated before its dialog is fetched for the visibility checks.
        s.activate(0);
        ui::Dialog* functions = s.dialog(0);
        EXPECT_EQ(functions->isVisible(1520), c.registrationShown);
        EXPECT_TRUE(functions->isVisible(1126));
        EXPECT_TRUE(functions->isEnabled(1126));
        EXPECT_FALSE(functions->isEnabled(1542));  // until the administrator password is proved
        // After OK, finish must hand back a value.
        s.ok();
        EXPECT_TRUE(sheet->finish().has_value());
    }
}

// dmCopies is set in the public DEVMODE, and page 0 is opened, before the private block is read.
// The block is read by treating its bytes as an OEMDEV, whose Copies must then be 12.
TEST_F(SheetSetup, DevicePagesCopyThePublicModeIntoTheRecordOnActivation) {
    auto host = makeHost();
    auto devmode = host->defaultDevMode();
    auto sheet = host->openDeviceSheet(devmode, ui);
    sheet->publicDevMode().dmCopies = 12;
    sheet->sheet().open(0);
    EXPECT_EQ(reinterpret_cast<OEMDEV*>(sheet->privateBlock().data())->Copies, 12);
}

}  // namespace
}  // namespace kvx::test
