/*
 * Tests loadSettings, which reads the machine's settings file under the temporary root. It falls
 * back to a built-in default per key when the file or a value is missing or malformed. Also tests
 * defaultPortName, which chooses a port by build profile. expectSettings compares all six fields
 * together, so each case also shows that one bad value leaves the others unchanged.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_machine_root.h"

namespace kvx {
namespace {

void expectSettings(const Settings& s, const char* vendor, const char* product, const char* address,
                    const char* web, const char* admin, const char* database) {
    EXPECT_EQ(s.usbVendorId, vendor);
    EXPECT_EQ(s.usbProductId, product);
    EXPECT_EQ(s.defaultPrinterAddress, address);
    EXPECT_EQ(s.suppliesWebAddress, web);
    EXPECT_EQ(s.initialAdministratorPassword, admin);
    EXPECT_EQ(s.initialDatabasePassword, database);
}

constexpr const char* kDefaultWeb = "https://www.example.com/duorexa/supplies";

TEST(Settings, WithoutTheFileEveryValueIsItsDocumentedDefault) {
    test::TempMachineRoot root;
    // The path is fixed, and a new temporary root has no file there, so every value comes from the
    // fallbacks.
    EXPECT_EQ(settingsFilePath(), "C:\\ProgramData\\VARQ\\kvx520.ini");
    ASSERT_FALSE(std::filesystem::exists(root.host(settingsFilePath())));
    expectSettings(loadSettings(), "4b56", "0520", "192.168.1.100", kDefaultWeb, "0000", "30497712");
}

TEST(Settings, TheShippedFileHoldsExactlyTheDefaults) {
    test::TempMachineRoot root;
    // KVX_SOURCE_DIR is supplied by the build, so the test reads the file exactly as it sits in
    // the source tree.
    std::ifstream shipped(std::string(KVX_SOURCE_DIR) + "/data/settings/kvx520.ini", std::ios::binary);
    ASSERT_TRUE(shipped);
    std::ostringstream bytes;
    bytes << shipped.rdbuf();
    // Copied byte for byte, so the shipped line endings and encoding are what loadSettings sees.
    root.writeHostFile(settingsFilePath(), bytes.str());
    // Every key is spelled out in the shipped file, so the values below come from it and not
    // from the fallbacks.
    for (const char* key : {"UsbVendorId=4b56", "UsbProductId=0520", "DefaultAddress=192.168.1.100",
                            "WebAddress=https://www.example.com/duorexa/supplies", "InitialAdministrator=0000",
                            "InitialDatabase=30497712"}) {
        EXPECT_NE(bytes.str().find(key), std::string::npos) << key;
    }
    expectSettings(loadSettings(), "4b56", "0520", "192.168.1.100", kDefaultWeb, "0000", "30497712");
}

TEST(Settings, TheMachinesValuesOverrideTheDefaults) {
    test::TempMachineRoot root;
    // Section and key names match without regard to letter case ("[printer]", "USBPRODUCTID"), and
    // the USB ids come back in lowercase.
    root.writeHostFile(settingsFilePath(),
                       "[printer]\r\nUsbVendorId=ABCD\r\nUSBPRODUCTID=00eF\r\nDefaultAddress=10.0.0.7\r\n"
                       "[Supplies]\r\nWebAddress=http://shop.example.net/toner?id=1\r\n"
                       "[Passwords]\r\nInitialAdministrator=4821\r\nInitialDatabase=Db-Pass 2\r\n");
    expectSettings(loadSettings(), "abcd", "00ef", "10.0.0.7", "http://shop.example.net/toner?id=1", "4821",
                   "Db-Pass 2");
}

TEST(Settings, AValueOfTheWrongFormGivesItsDefaultAndLeavesTheOthers) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Printer", "UsbVendorId", "12345"},       {"Printer", "UsbVendorId", "12G4"},
        {"Printer", "UsbVendorId", ""},            {"Printer", "UsbProductId", "0x05"},
        {"Printer", "DefaultAddress", "256.1.1.1"}, {"Printer", "DefaultAddress", "1.2.3"},
        {"Printer", "DefaultAddress", "a.b.c.d"},  {"Printer", "DefaultAddress", "1.2.3.4.5"},
        {"Printer", "DefaultAddress", "1..2.3"},   {"Printer", "DefaultAddress", "1.2.3.4."},
        {"Printer", "DefaultAddress", ""},         {"Passwords", "InitialAdministrator", "12a4"},
        {"Passwords", "InitialAdministrator", "12345"}, {"Passwords", "InitialAdministrator", ""},
        {"Passwords", "InitialDatabase", "ab]c"},  {"Passwords", "InitialDatabase", "a;b"},
        {"Passwords", "InitialDatabase", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // A fresh root per case, so the file holds only the one bad key.
        test::TempMachineRoot root;
        root.writeHostFile(settingsFilePath(),
                           std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n");
        expectSettings(loadSettings(), "4b56", "0520", "192.168.1.100", kDefaultWeb, "0000", "30497712");
    }
}

TEST(Settings, AnEmptyWebAddressIsKept) {
    test::TempMachineRoot root;
    root.writeHostFile(settingsFilePath(), "[Supplies]\r\nWebAddress=\r\n");
    // Unlike the other keys, an empty web address counts as a value and is not replaced by the
    // default.
    EXPECT_EQ(loadSettings().suppliesWebAddress, "");
}

TEST(Settings, AGarbageFileGivesTheDefaults) {
    test::TempMachineRoot root;
    // The explicit length 18 keeps the leading NUL byte, where a C-string constructor would stop;
    // the 70000 'Q's make the file large.
    std::string garbage("\0\xff\xfe[Printer\n=\n==\n[\n", 18);
    garbage += std::string(70000, 'Q');
    root.writeHostFile(settingsFilePath(), garbage);
    expectSettings(loadSettings(), "4b56", "0520", "192.168.1.100", kDefaultWeb, "0000", "30497712");
}

TEST(Settings, DefaultPortOfEachBuild) {
    Settings s = defaultSettings();
    s.defaultPrinterAddress = "172.16.5.9";
    // For the same settings, the USB build gives port USB001, while the network build uses the
    // configured printer address.
    EXPECT_EQ(defaultPortName(usbProfile(), s), "USB001");
    EXPECT_EQ(defaultPortName(networkProfile(), s), "172.16.5.9");
}

}  // namespace
}  // namespace kvx
