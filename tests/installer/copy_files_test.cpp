// CopyFiles: which file lands where, from which medium folder, with which progress positions.
#include <gtest/gtest.h>

#include "installer/installer_fixture.h"
#include "platform/fs/file_security.h"
#include "platform/fs/paths.h"

namespace kvx::installer {
namespace {

using test::InstallerFixture;
using test::kDriverDir;
using test::kProgramFolder;
using test::kSystemDir;

// One expected copy: the file name, the medium folder it is read from, and every folder it must
// reach.
struct Placement {
    std::string name;
    std::string mediumFolder;             // where the file comes from
    std::vector<std::string> destinations;
};

// The file table of one build, written out from the file set's description.
std::vector<Placement> expectedPlacements(int build) {
    const BuildProfile& p = profileOfBuild(build);
    const std::string b(p.mediumFolder);
    // Binaries come from the amd64 subfolder of the build's medium folder, data files from that
    // folder itself, and tools and bitmaps from the shared "file" folder.
    const std::string bp = b + "\\amd64";
    const std::vector<std::string> driver = {kDriverDir};
    const std::vector<std::string> driverAndProgram = {kDriverDir, kProgramFolder};
    auto s = [](std::string_view v) { return std::string(v); };
    std::vector<Placement> table = {
        {s(p.unidrvFile), bp, driver},
        {s(p.unidrvUiFile), bp, driver},
        {s(p.unidrvHelpFile), bp, driver},
        {s(p.unidrvResFile), bp, driver},
        {s(p.renderPluginFile), bp, driver},
        {s(p.uiPluginFile), bp, driver},
        {s(p.languageMonitorFile), bp, {kSystemDir}},
        {s(p.vendorDllFile), bp, {kSystemDir}},
        {s(p.stdNamesGpdFile), b, driver},
        {s(p.p6DispGpdFile), b, driverAndProgram},
        {s(p.pcl5eResFile), b, driverAndProgram},
        {s(p.statusMonitorFile), b, driverAndProgram},
        {s(p.messageResourceFile), b, driverAndProgram},
        {s(p.driverIniFile), b, driver},
        {s(p.driverGpdFile), b, driver},
        {s(p.sharedStateFile), b, driverAndProgram},
        {s(p.auditLoggerFile), b, driverAndProgram},
        {s(p.auditDatabaseFile), b, driver},
        {"RAD520ER_精度校准工具.exe", "file", driverAndProgram},
        {"RAD520ER_精度校准样张.pdf", "file", driverAndProgram},
        {"RAD520ER_使用说明书.pdf", "file", driverAndProgram},
        {"RAD520ER_IP_Set.exe", "file", driverAndProgram},
    };
    // The eight watermark bitmaps go to both the driver dir and the program folder.
    for (const char* bitmap : {"WaterMarkA4.bmp", "WaterMarkB5.bmp", "WaterMarkA5.bmp", "WaterMarkA6.bmp",
                               "WaterMarkLETTER.bmp", "WaterMarkB6.bmp", "WaterMark16K.bmp", "WaterMark32K.bmp"}) {
        table.push_back({bitmap, "file", driverAndProgram});
    }
    // Only the network build carries an extra file, and it comes from the "net" folder.
    if (build == kNetworkBuild) table.push_back({"VID520OZO_VUDED.exe", "net", driverAndProgram});
    return table;
}

// Collects the Progress entries in the order they were shown, their text read as integers; a text
// that is not a number makes std::stoi throw.
std::vector<int> progressPositions(const RecordingProgressView& view) {
    std::vector<int> positions;
    for (const auto& entry : view.entries) {
        if (entry.element == RecordingProgressView::Element::Progress) positions.push_back(std::stoi(entry.text));
    }
    return positions;
}

// Each destination is expected to hold the text mediumFolder\name, so reading it back shows which
// medium file was copied there and from which folder.
TEST(CopyFiles, EveryFileLandsWhereTheFileSetPutsItFromItsMediumFolder) {
    for (int build : {kUsbBuild, kNetworkBuild}) {
        InstallerFixture f;
        f.writeMedium();
        CPrintDriver driver(f.session);
        ASSERT_EQ(driver.CopyFiles(build), 0u);
        for (const Placement& placement : expectedPlacements(build)) {
            const std::string source = placement.mediumFolder + "\\" + placement.name;
            for (const std::string& folder : placement.destinations) {
                EXPECT_EQ(f.root.readHostFile(folder + "\\" + placement.name), source)
                    << "build " << build << ": " << placement.name << " in " << folder;
            }
        }
        // The first progress entry is the copying caption.
        EXPECT_EQ(f.progress.entries.front().text, "正在复制驱动文件...");
    }
}

TEST(CopyFiles, ProgressPositionsAndFromToLinesFollowTheCopies) {
    // The USB build shows 30 positions. The network build has 24 instead of 18 at indexes 7 and 8
    // and a 28 inserted at index 10, giving 31 positions: ...20, 24, 24, 24, 26, 28, 30...
    const std::vector<int> usb = {10, 12, 14, 16, 18, 20, 24, 18, 18, 26, 30, 32, 34, 36, 38, 40, 42, 44, 46,
                                  48, 50, 54, 58, 58, 58, 58, 58, 58, 62, 62};
    std::vector<int> network = usb;
    network[7] = network[8] = 24;
    network.insert(network.begin() + 10, 28);
    for (int build : {kUsbBuild, kNetworkBuild}) {
        InstallerFixture f;
        f.writeMedium();
        CPrintDriver driver(f.session);
        ASSERT_EQ(driver.CopyFiles(build), 0u);
        EXPECT_EQ(progressPositions(f.progress), build == kUsbBuild ? usb : network) << "build " << build;
        // The To line left at the end names the vendor DLL in the system dir.
        EXPECT_EQ(f.progress.to, std::string("到:") + kSystemDir + "\\" + std::string(profileOfBuild(build).vendorDllFile));
        // Every copy is followed by a 100 ms wait that keeps the page painted: 19 (USB) or 20
        // copies into the program folder, then the driver dir's and the system dir's.
        const std::size_t copies = (build == kUsbBuild ? 18 : 19) + usb.size() + (build == kUsbBuild ? 0 : 1);
        // This gives 18 + 30 + 0 = 48 waits for USB and 19 + 30 + 1 = 50 for the network build,
        // each of them 100 ms.
        EXPECT_EQ(f.pumped, std::vector<int>(copies, 100)) << "build " << build;
    }
    InstallerFixture f;
    f.writeMedium();
    CPrintDriver driver(f.session);
    // The return value is not checked here; only the From lines of a USB copy are examined.
    driver.CopyFiles(kUsbBuild);
    // The first copy into the driver dir shows both paths.
    std::vector<std::string> fromLines;
    for (const auto& e : f.progress.entries) {
        if (e.element == RecordingProgressView::Element::From) fromLines.push_back(e.text);
    }
    ASSERT_FALSE(fromLines.empty());
    // The medium is read from D:, and this first From line names a binary in its amd64 subfolder.
    EXPECT_EQ(fromLines.front(), "从:D:\\pc\\amd64\\RER520AD_ARIROD.DLL");
}

TEST(CopyFiles, AMissingMediumFileIsSkippedAndTheRestIsCopied) {
    InstallerFixture f;
    f.writeMedium();
    // Removes one amd64 binary from the medium before copying.
    std::filesystem::remove(f.root.host("D:\\pc\\amd64\\RER520AD_ARIROD.DLL"));
    CPrintDriver driver(f.session);
    EXPECT_EQ(driver.CopyFiles(kUsbBuild), 0u);
    // The removed file never reaches the driver dir, yet CopyFiles still returns 0 and the UI DLL
    // is still copied.
    EXPECT_FALSE(std::filesystem::exists(f.root.host(std::string(kDriverDir) + "\\RER520AD_ARIROD.DLL")));
    EXPECT_EQ(f.root.readHostFile(std::string(kDriverDir) + "\\KVX520DL_UNIDRVUI.DLL"), "pc\\amd64\\KVX520DL_UNIDRVUI.DLL");
}

TEST(CopyFiles, ProcessorFolderFollowsTheMachine) {
    InstallerFixture f;
    f.writeMedium("i386");
    // Reports an x86 machine with version 5.1, which makes CopyFiles read binaries from the i386
    // subfolder written above.
    ASSERT_TRUE(platform::writeOsVersion(5, 1, platform::Processor::X86));  // Windows XP
    CPrintDriver driver(f.session);
    ASSERT_EQ(driver.CopyFiles(kUsbBuild), 0u);
    EXPECT_EQ(driver.processorFolder, "pc\\i386");
    EXPECT_EQ(f.root.readHostFile(std::string(kDriverDir) + "\\VAR520AV_EDI.DLL"), "pc\\i386\\VAR520AV_EDI.DLL");
}

TEST(CopyFiles, ProgramFolderAndItsCopiesGrantEveryoneAllAccess) {
    InstallerFixture f;
    f.writeMedium();
    CPrintDriver driver(f.session);
    ASSERT_EQ(driver.CopyFiles(kUsbBuild), 0u);
    // Checks the program folder itself and one file copied into it.
    for (std::string path : {std::string(kProgramFolder), std::string(kProgramFolder) + "\\RAD520ER_PSM.EXE"}) {
        const auto dacl = platform::getFileDacl(path);
        ASSERT_TRUE(dacl && dacl->has_value()) << path;
        bool everyone = false;
        for (const auto& ace : (*dacl)->entries) {
            // Needs an allow entry for Everyone that has GENERIC_ALL and both the container and
            // the object inheritance flags set.
            everyone = everyone || (ace.allow && ace.sid == platform::security::kEveryoneSid &&
                                    (ace.mask & platform::security::GENERIC_ALL) != 0 &&
                                    (ace.flags & platform::security::SUB_CONTAINERS_AND_OBJECTS_INHERIT) ==
                                        platform::security::SUB_CONTAINERS_AND_OBJECTS_INHERIT);
        }
        EXPECT_TRUE(everyone) << path;
    }
}

}  // namespace
}  // namespace kvx::installer
