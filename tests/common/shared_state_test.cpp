/*
 * Tests the fixed paths, key spellings and value rules of the files that each build's components
 * share. Paths come from a build profile, plus an environment string for the driver files.
 * Message-resource readers look in the file for that build and environment and fall back to
 * defaults or Settings when the file or a key is missing. The password store calls write protected
 * and digested values into that same file. Each test makes its own TempMachineRoot, so files
 * reached through Windows-style paths land in a temporary host folder.
 */
#include "common/shared_state.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/secrets.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "support/temp_machine_root.h"

namespace kvx::state {
namespace {

namespace profile = platform::profile;
using platform::kEnvironmentX64;
using platform::kEnvironmentX86;

TEST(SharedStatePaths, ProgramFolderIsOneFolderUnderThe32BitProgramFiles) {
    test::TempMachineRoot root;
    // Exact string comparisons, so any change to a folder or file name fails here.
    EXPECT_EQ(programFolder(), "C:\\Program Files (x86)\\VARQ\\KVX520DL");
    EXPECT_EQ(sharedStatePath(usbProfile()), "C:\\Program Files (x86)\\VARQ\\KVX520DL\\RAD520ER_SMD.DAT");
    EXPECT_EQ(sharedStatePath(networkProfile()), "C:\\Program Files (x86)\\VARQ\\KVX520DL\\REV520ARO_ZER.DAT");
    EXPECT_EQ(programMessageResourcePath(usbProfile()),
              "C:\\Program Files (x86)\\VARQ\\KVX520DL\\VER520OR_EDE.DAT");
    EXPECT_EQ(programMessageResourcePath(networkProfile()),
              "C:\\Program Files (x86)\\VARQ\\KVX520DL\\ZOZ520UDE_ZAV.DAT");
}

TEST(SharedStatePaths, DriverFolderIsTheVersion3FolderOfEachEnvironment) {
    test::TempMachineRoot root;
    for (const char* env : {kEnvironmentX64, kEnvironmentX86}) {
        SCOPED_TRACE(env);
        const std::string folder = driverFolder(env);
        // The driver folder is the environment's printer driver directory plus "\3", and it exists
        // on the host after the call.
        EXPECT_EQ(folder, platform::printerDriverDirectory(env) + "\\3");
        EXPECT_TRUE(std::filesystem::is_directory(root.host(folder)));
        EXPECT_EQ(driverSharedStatePath(usbProfile(), env), folder + "\\RAD520ER_SMD.DAT");
        EXPECT_EQ(driverSharedStatePath(networkProfile(), env), folder + "\\REV520ARO_ZER.DAT");
        EXPECT_EQ(messageResourcePath(usbProfile(), env), folder + "\\VER520OR_EDE.DAT");
        EXPECT_EQ(messageResourcePath(networkProfile(), env), folder + "\\ZOZ520UDE_ZAV.DAT");
        EXPECT_EQ(driverIniPath(usbProfile(), env), folder + "\\VAR520AV_EDI.INI");
        EXPECT_EQ(driverIniPath(networkProfile(), env), folder + "\\VAD520ODA_VED.INI");
    }
    // The two environments get different folders, so each keeps its own files.
    EXPECT_NE(driverFolder(kEnvironmentX64), driverFolder(kEnvironmentX86));
}

TEST(SharedStatePaths, UnknownEnvironmentGivesNoPath) {
    test::TempMachineRoot root;
    // An unknown environment gives an empty string, and the paths built on the driver folder pass
    // that empty result through.
    EXPECT_EQ(driverFolder("Windows IA64 or something"), "");
    EXPECT_EQ(messageResourcePath(usbProfile(), "nonsense"), "");
    EXPECT_EQ(driverIniPath(usbProfile(), "nonsense"), "");
}

TEST(SharedStatePaths, AuditDatabaseBesideADriveRootOrInAFolder) {
    struct Case {
        const BuildProfile& profile;
        const char* folder;
        const char* expected;
    } cases[] = {
        {usbProfile(), "E:\\", "E:\\DOZ520UZ_ODa.MDB"},
        {usbProfile(), "D:\\logs", "D:\\logs\\DOZ520UZ_ODa.MDB"},
        {networkProfile(), "E:\\", "E:\\RUV520EVU_VUv.MDB"},
        {networkProfile(), "c:\\audit\\net", "c:\\audit\\net\\RUV520EVU_VUv.MDB"},
    };
    // A folder ending in a backslash, such as a drive root, gets no second separator; other
    // folders get one, and their letter case is kept.
    for (const auto& c : cases) EXPECT_EQ(auditDatabasePath(c.profile, c.folder), c.expected);
}

TEST(SharedStateKeys, NumberedKeysAreFormattedAsTheFilesSpellThem) {
    EXPECT_EQ(drvcmd::cmdKey(1), "Cmd1");
    EXPECT_EQ(drvcmd::cmdKey(10), "Cmd10");
    // Below 180 the key is T plus the number padded to three digits. From 180 on the prefix is I,
    // as 180 and 1025 show.
    EXPECT_EQ(dlg_msg::key(5), "T005");
    EXPECT_EQ(dlg_msg::key(113), "T113");
    EXPECT_EQ(dlg_msg::key(179), "T179");
    EXPECT_EQ(dlg_msg::key(180), "I180");
    EXPECT_EQ(dlg_msg::key(1025), "I1025");
    EXPECT_EQ(item::key(7), "iv007");
    EXPECT_EQ(item::shortKey(7), "iv007s");
    // Line keys append "i" and the line number, and caption keys append "c2".
    EXPECT_EQ(fw_msg::lineKey("V_READY", 1), "V_READYi1");
    EXPECT_EQ(fw_msg::lineKey("V_READY", 9), "V_READYi9");
    EXPECT_EQ(fw_msg::captionKey("V_READY"), "V_READYc2");
    EXPECT_EQ(fw_msg::lineKey("V_READY", 1), fw_msg::kReadyLine);
}

TEST(SharedStateKeys, LanguageMonitorMailboxKeysAreTheMailboxKeys) {
    int commandKeys = 0;
    for (const auto& ref : kLanguageMonitorWrites) {
        // Counts the mailbox writes in the drvcmd section other than the count key. They must run
        // Cmd1, Cmd2 and so on in order and total kMaxCommands.
        if (ref.section == drvcmd::kSection && ref.key != drvcmd::kMaxCount) {
            ++commandKeys;
            EXPECT_EQ(ref.key, drvcmd::cmdKey(commandKeys));
        }
    }
    EXPECT_EQ(commandKeys, drvcmd::kMaxCommands);
}

// The job record after the render plug-in has blanked it, and the integer rule of the
// shared files, read the way the monitor and the audit logger read them.
TEST(SharedStateValues, BlankedRecordAndLeadingNumberRule) {
    test::TempMachineRoot root;
    const std::string file = sharedStatePath(usbProfile());
    std::filesystem::create_directories(root.host(programFolder()));
    ASSERT_TRUE(profile::writeText(file, print::kSection, print::kPageNum, "12abc"));
    ASSERT_TRUE(profile::writeText(file, print::kSection, print::kCopies, "abc"));
    // readInt uses the leading digits, so "12abc" gives 12. Text with no leading digits gives 0,
    // not the default 7.
    EXPECT_EQ(profile::readInt(file, print::kSection, print::kPageNum, 0), 12);
    EXPECT_EQ(profile::readInt(file, print::kSection, print::kCopies, 7), 0);

    for (auto key : {print::kUserName, print::kComputerName, print::kPrintTime, print::kPageNum, print::kCopies,
                     print::kPrintResult}) {
        // Blanking writes kBlank to each record field. It reads back as one space and, as an
        // integer, gives 0 rather than the default 5.
        ASSERT_TRUE(profile::writeText(file, print::kSection, key, print::kBlank));
    }
    EXPECT_EQ(profile::readText(file, print::kSection, print::kUserName, "", 260), " ");
    EXPECT_EQ(profile::readText(file, print::kSection, print::kPrintResult, "", 260), " ");
    EXPECT_EQ(profile::readInt(file, print::kSection, print::kPageNum, 5), 0);
    EXPECT_EQ(profile::readInt(file, print::kSection, print::kCopies, 5), 0);
}

TEST(SharedStateValues, FaxAndFaxSpelledDifferentlyAreOneSection) {
    test::TempMachineRoot root;
    const std::string file = driverSharedStatePath(usbProfile(), kEnvironmentX86);
    ASSERT_TRUE(profile::writeText(file, fax::kSection, fax::kPrintLog, "E:\\DOZ520UZ_ODa.MDB"));
    // Section and key lookups ignore letter case, so the constants and both spellings reach the
    // one stored value.
    EXPECT_EQ(profile::readText(file, "Fax", "PrintLog", "", fax::kPrintLogCapacity), "E:\\DOZ520UZ_ODa.MDB");
    EXPECT_EQ(profile::readText(file, "fax", "printlog", "", fax::kPrintLogCapacity), "E:\\DOZ520UZ_ODa.MDB");
}

TEST(MessageResources, WithoutTheFileEveryReaderFallsBackToItsDefault) {
    test::TempMachineRoot root;
    const Settings settings = defaultSettings();
    for (const BuildProfile* p : {&usbProfile(), &networkProfile()}) {
        SCOPED_TRACE(p->productName);
        // The check starts with no message-resource file present for either build.
        ASSERT_FALSE(std::filesystem::exists(root.host(messageResourcePath(*p, kEnvironmentX64))));
        // The printer name falls back to the profile's product name, and the size name to a fixed
        // UTF-16 string; the next lines show the help file has a fixed default while the web
        // address and passwords come from Settings.
        EXPECT_EQ(printerName(*p, kEnvironmentX64), p->productName);
        EXPECT_EQ(userDefinedSizeName(*p, kEnvironmentX64), u"User Defined Size");
        EXPECT_EQ(helpFileName(*p, kEnvironmentX64), "R7UZO0DE.HLP");
        EXPECT_EQ(suppliesWebAddress(*p, kEnvironmentX64, settings), settings.suppliesWebAddress);
        EXPECT_EQ(databasePassword(*p, kEnvironmentX64, settings), std::optional<std::string>("30497712"));
        // With no stored digest, only the initial administrator password from Settings is
        // accepted.
        EXPECT_TRUE(verifyAdministratorPassword(*p, kEnvironmentX64, settings.initialAdministratorPassword, settings));
        EXPECT_FALSE(verifyAdministratorPassword(*p, kEnvironmentX64, "9999", settings));
        // A reader creates nothing.
        EXPECT_FALSE(std::filesystem::exists(root.host(messageResourcePath(*p, kEnvironmentX64))));
    }
}

TEST(MessageResources, ValuesOfTheBuildsOwnFileAreUsedAndCut) {
    test::TempMachineRoot root;
    Settings settings = defaultSettings();
    // Code page 936 on disk, as the installed file has it: "打印机" and "纸".
    root.writeHostFile(messageResourcePath(networkProfile(), kEnvironmentX64),
                       "[COMMON]\r\nPRINTER_NAME=\xB4\xF2\xD3\xA1\xBB\xFA 0123456789012345678901234567890123\r\n"
                       "[SETDRV]\r\nPAPER_USERDEFINED=\xD6\xBD ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\r\n"
                       "[WEBSITE]\r\ncurrent=\r\n"
                       "[FILENAME]\r\nFN_DRV_HLP=OTHER.HLP\r\n");
    // 31 bytes of code page 936: three double-byte characters, a blank and 24 digits.
    EXPECT_EQ(printerName(networkProfile(), kEnvironmentX64), "打印机 012345678901234567890123");
    // 31 UTF-16 units.
    EXPECT_EQ(userDefinedSizeName(networkProfile(), kEnvironmentX64), u"纸 ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
    // An empty "current" value overrides the Settings address with an empty string rather than
    // counting as missing.
    EXPECT_EQ(suppliesWebAddress(networkProfile(), kEnvironmentX64, settings), "");
    EXPECT_EQ(helpFileName(networkProfile(), kEnvironmentX64), "OTHER.HLP");
    // The other build's file is a different file.
    EXPECT_EQ(printerName(usbProfile(), kEnvironmentX64), "Duorexa");
}

TEST(MessageResources, PasswordsStoredThroughOneBuildStayWithThatBuild) {
    test::TempMachineRoot root;
    const Settings settings = defaultSettings();
    // Both writes go only to the USB build's file for the x86 environment.
    ASSERT_TRUE(storeDatabasePassword(usbProfile(), kEnvironmentX86, "NewDbPass1"));
    ASSERT_TRUE(storeAdministratorPassword(usbProfile(), kEnvironmentX86, "Admin42"));
    EXPECT_EQ(databasePassword(usbProfile(), kEnvironmentX86, settings), std::optional<std::string>("NewDbPass1"));
    // Checking against the stored digest ignores letter case, and the initial "0000" is now
    // refused.
    EXPECT_TRUE(verifyAdministratorPassword(usbProfile(), kEnvironmentX86, "ADMIN42", settings));
    EXPECT_FALSE(verifyAdministratorPassword(usbProfile(), kEnvironmentX86, "0000", settings));
    // The network build's file and the other environment's file are untouched.
    EXPECT_EQ(databasePassword(networkProfile(), kEnvironmentX86, settings), std::optional<std::string>("30497712"));
    EXPECT_EQ(databasePassword(usbProfile(), kEnvironmentX64, settings), std::optional<std::string>("30497712"));

    const std::string bytes = root.readHostFile(messageResourcePath(usbProfile(), kEnvironmentX86));
    // The database password is stored with the protected marker, and the administrator password as
    // an argon2id digest.
    EXPECT_NE(bytes.find("IPHONENUMBER=KVXSB1:"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("TELEPHONENUMBER=$argon2id$"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace kvx::state
