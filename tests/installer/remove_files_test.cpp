// RemoveDriverFiles: what an earlier installation left goes, the audit database and the
// program folder stay, and only our INF copies are deleted.
#include <gtest/gtest.h>

#include "installer/installer_fixture.h"
#include "platform/fs/file_attributes.h"

namespace kvx::installer {
namespace {

using test::InstallerFixture;
using test::kDriverDir;
using test::kProgramFolder;
using test::kVersionFolder;

// Checks CPrintDriver::RemoveDriverFiles against a fixture machine root, and the helper maps a
// machine path through that root to the host file system. The first test installs each build with
// CopyFiles, then adds leftovers, a read-only copy and an audit database, and checks which paths
// are gone and which remain after removal. The second test adds numbered OEM INF/PNF pairs and
// checks which ones the USB build deletes. It then checks that the network build leaves INF files
// untouched.
bool exists(InstallerFixture& f, const std::string& path) { return std::filesystem::exists(f.root.host(path)); }

TEST(RemoveDriverFiles, RemovesCopiesAndLeftoversButKeepsTheDatabaseAndTheProgramFolder) {
    // Both builds run the same scenario, each on a new fixture created inside the loop, so nothing
    // from the first run carries into the second.
    for (int build : {kUsbBuild, kNetworkBuild}) {
        InstallerFixture f;
        f.writeMedium();
        CPrintDriver driver(f.session);
        // CopyFiles must succeed first so that the driver, system and program folders hold the
        // build's files, which the removal is then expected to delete.
        ASSERT_EQ(driver.CopyFiles(build), 0u);
        const BuildProfile& p = profileOfBuild(build);
        // What the spooler and an earlier release left in the version folders, a read-only
        // copy, and the audit database in a print-log folder.
        const std::string earlier = std::string(kDriverDir) + "\\vera_DUR520EV0829";
        // The same four names are written into both folders and checked again after removal, so
        // this list and the one further down must stay in step.
        for (std::string_view name : {p.renderPluginFile, p.driverIniFile, p.uiPluginFile, p.sharedStateFile}) {
            f.root.writeHostFile(std::string(kVersionFolder) + "\\" + std::string(name), "x");
            f.root.writeHostFile(earlier + "\\" + std::string(name), "x");
        }
        // The message resource is made read-only to check that the removal still deletes it; the
        // assertion only confirms that the attribute was set.
        ASSERT_TRUE(platform::setFileAttributes(std::string(kDriverDir) + "\\" + std::string(p.messageResourceFile),
                                                platform::FILE_ATTRIBUTE_READONLY));
        // This database lies outside the driver folders; its contents are read back after removal
        // to show it was neither deleted nor rewritten.
        const std::string database = "C:\\PrintLog\\" + std::string(p.auditDatabaseFile);
        f.root.writeHostFile(database, "rows");

        EXPECT_EQ(driver.RemoveDriverFiles(build), 0u);

        // The audit database name must be gone from the driver folder even though its print-log
        // copy must remain, and the IP setting tool is checked by its literal name next to the
        // profile's names.
        for (std::string_view name : {p.unidrvFile, p.renderPluginFile, p.messageResourceFile, p.statusMonitorFile,
                                      p.auditDatabaseFile, std::string_view("RAD520ER_IP_Set.exe")}) {
            EXPECT_FALSE(exists(f, std::string(kDriverDir) + "\\" + std::string(name))) << build << " " << name;
        }
        // CopyFiles put the language monitor and the vendor DLL into System32, and the removal
        // must delete them from there.
        for (std::string_view name : {p.languageMonitorFile, p.vendorDllFile}) {
            EXPECT_FALSE(exists(f, "C:\\Windows\\System32\\" + std::string(name))) << build << " " << name;
        }
        for (std::string_view name : {p.renderPluginFile, p.driverIniFile, p.uiPluginFile, p.sharedStateFile}) {
            EXPECT_FALSE(exists(f, std::string(kVersionFolder) + "\\" + std::string(name))) << name;
            EXPECT_FALSE(exists(f, earlier + "\\" + std::string(name))) << name;
        }
        // Program-folder files are checked one by one because the folder itself must remain, as
        // asserted after this loop.
        for (std::string_view name : {p.statusMonitorFile, p.sharedStateFile, p.auditLoggerFile, p.p6DispGpdFile}) {
            EXPECT_FALSE(exists(f, std::string(kProgramFolder) + "\\" + std::string(name))) << name;
        }
        EXPECT_EQ(f.root.readHostFile(database), "rows");
        EXPECT_TRUE(std::filesystem::is_directory(f.root.host(kProgramFolder)));
        // The documents and bitmaps of the program folder belong to the shortcuts' removal.
        EXPECT_TRUE(exists(f, std::string(kProgramFolder) + "\\WaterMarkA4.bmp"));
    }
}

TEST(RemoveDriverFiles, DeletesOnlyOurCopiesOfInfFiles) {
    // Each case writes OEM<number>.INF with the given [Strings] lines plus a matching .PNF;
    // deleted says whether the USB removal is expected to delete both files.
    struct InfCase {
        int number;
        std::string strings;
        bool deleted;
    };
    // A pair is deleted when its OEM_PRINT or OEM_SCAN value matches, with or without quotes and
    // in any case. Unrelated values or neither key leave the pair alone. Number 999 shows that
    // high numbers are searched too.
    const InfCase cases[] = {
        {0, "OEM_PRINT=\"Duorexa\"\r\n", true},
        {3, "OEM_SCAN=\"varq kvx520dl scan\"\r\n", true},  // compared without regard to case
        {7, "OEM_PRINT=\"Other printer\"\r\nOEM_SCAN=\"Other scanner\"\r\n", false},
        {12, "Provider=\"VARQ\"\r\n", false},              // neither key: both read as "Nothing"
        {999, "OEM_PRINT=DUOREXA\r\n", true},
    };
    InstallerFixture f;
    f.writeMedium();
    for (const InfCase& c : cases) {
        const std::string base = "C:\\Windows\\INF\\OEM" + std::to_string(c.number);
        // The INF body uses CRLF lines; only the [Strings] entries differ between cases.
        f.root.writeHostFile(base + ".INF", "[Version]\r\nClass=Printer\r\n\r\n[Strings]\r\n" + c.strings);
        // The PNF content does not matter; the checks expect each PNF to share its INF's fate.
        f.root.writeHostFile(base + ".PNF", "precompiled");
    }
    CPrintDriver driver(f.session);
    EXPECT_EQ(driver.RemoveDriverFiles(kUsbBuild), 0u);
    for (const InfCase& c : cases) {
        const std::string base = "C:\\Windows\\INF\\OEM" + std::to_string(c.number);
        EXPECT_EQ(exists(f, base + ".INF"), !c.deleted) << c.number;
        EXPECT_EQ(exists(f, base + ".PNF"), !c.deleted) << c.number;
    }
    // The network build leaves INF files alone.
    f.root.writeHostFile("C:\\Windows\\INF\\OEM5.INF", "[Strings]\r\nOEM_PRINT=\"Duorexa\"\r\n");
    // OEM5 would match the USB rule, so it surviving shows that the network build skips the INF
    // search entirely.
    EXPECT_EQ(driver.RemoveDriverFiles(kNetworkBuild), 0u);
    EXPECT_TRUE(exists(f, "C:\\Windows\\INF\\OEM5.INF"));
}

}  // namespace
}  // namespace kvx::installer
