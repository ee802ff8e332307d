// The classification of Windows versions and processors, and what follows from it.
#include <gtest/gtest.h>

#include "installer/windows_kind.h"
#include "support/temp_machine_root.h"

namespace kvx::installer {
namespace {

using platform::OsVersion;
using platform::Processor;

// Checks the Windows classification helpers. windowsKindOf maps an optional OS version and a
// processor to a kind number, and ClassifyWindows does the same but returns the code it was given
// where it has no answer. The folder, environment and 64-bit helpers are then checked against each
// kind. The last test writes versions into a temporary machine root to check the overloads that
// read the machine.
struct KindCase {
    std::optional<OsVersion> version;
    Processor processor;
    WindowsKind table;      // windowsKindOf (PrepareFiles)
    WindowsKind classified; // ClassifyWindows starting from 99
};

TEST(WindowsKind, TableAndClassification) {
    // The table and classification differ in three places. For 64-bit 5.2 the table gives 11 or 12
    // and classification gives 5. An unknown processor, or an unreadable version (for which the
    // table gives 5), yields 0 from the table but leaves 99 unchanged. For 3.51 both return 0.
    const KindCase cases[] = {
        {OsVersion{4, 0}, Processor::X86, 1, 1},
        {OsVersion{4, 10}, Processor::X86, 2, 2},
        {OsVersion{4, 90}, Processor::X86, 3, 3},
        {OsVersion{5, 0}, Processor::X86, 4, 4},
        {OsVersion{5, 1}, Processor::X86, 6, 6},
        {OsVersion{5, 2}, Processor::X86, 5, 5},
        {OsVersion{5, 2}, Processor::X64, 11, 5},   // 64-bit 5.2: 11 in the table, 5 when classified
        {OsVersion{5, 2}, Processor::Ia64, 12, 5},
        {OsVersion{6, 0}, Processor::X86, 7, 7},
        {OsVersion{6, 0}, Processor::X64, 8, 8},
        {OsVersion{6, 0}, Processor::Ia64, 9, 9},
        {OsVersion{6, 0}, Processor::Other, 0, 99},  // unknown processor keeps the code
        {OsVersion{6, 1}, Processor::X86, 10, 10},
        {OsVersion{6, 2}, Processor::X64, 11, 11},
        {OsVersion{10, 0}, Processor::X64, 11, 11},
        {OsVersion{10, 0}, Processor::Ia64, 12, 12},
        {OsVersion{10, 0}, Processor::Other, 0, 99},
        // Later releases take the newest family's folders.
        {OsVersion{6, 3}, Processor::X64, 11, 11},
        {OsVersion{6, 3}, Processor::X86, 10, 10},
        {OsVersion{10, 1}, Processor::X64, 11, 11},
        {OsVersion{11, 0}, Processor::X64, 11, 11},
        {OsVersion{11, 2}, Processor::Ia64, 12, 12},
        {OsVersion{11, 0}, Processor::Other, 0, 99},
        {OsVersion{3, 51}, Processor::X86, 0, 0},
        {std::nullopt, Processor::X64, 5, 99},  // unreadable version: 5 in the table, kept when classified
    };
    for (const KindCase& c : cases) {
        const std::string label = c.version ? std::to_string(c.version->major) + "." + std::to_string(c.version->minor)
                                            : std::string("unreadable");
        EXPECT_EQ(windowsKindOf(c.version, c.processor), c.table) << label << " processor " << int(c.processor);
        EXPECT_EQ(ClassifyWindows(99, c.version, c.processor), c.classified)
            << label << " processor " << int(c.processor);
    }
}

TEST(WindowsKind, ProcessorFolderAndEnvironmentFollowTheKind) {
    // Kinds 0 and 13 lie outside 1 to 12 and get empty folder and environment strings. Kinds 8 and
    // 11 are x64, 9 and 12 are IA64, and the rest are x86.
    for (WindowsKind kind = 0; kind <= 13; ++kind) {
        const bool x64 = kind == 8 || kind == 11;
        const bool ia64 = kind == 9 || kind == 12;
        const bool known = kind >= 1 && kind <= 12;
        EXPECT_EQ(processorFolderOf(kind), x64 ? "amd64" : ia64 ? "ia64" : known ? "i386" : "") << int(kind);
        EXPECT_EQ(environmentOf(kind), x64 ? "Windows x64" : ia64 ? "Windows IA64" : known ? "Windows NT x86" : "")
            << int(kind);
        EXPECT_EQ(is64BitKind(kind), x64 || ia64) << int(kind);
    }
}

TEST(WindowsKind, VersionCheckAcceptsFiveSixAndTenOnwards) {
    for (unsigned major = 3; major <= 12; ++major) {
        // Major versions 5, 6 and 10 onward pass; 4.90 and an unreadable version are refused.
        const bool accepted = major == 5 || major == 6 || major >= 10;
        EXPECT_EQ(CheckWindowsVersion(OsVersion{major, 0}), accepted ? 0u : kResultWindowsNotAccepted) << major;
    }
    EXPECT_EQ(CheckWindowsVersion(OsVersion{4, 90}), kResultWindowsNotAccepted);
    EXPECT_EQ(CheckWindowsVersion(std::nullopt), kResultWindowsNotAccepted);
}

TEST(WindowsKind, MachineVersionComesFromTheRoot) {
    test::TempMachineRoot root;
    EXPECT_EQ(ClassifyWindows(0), 11);  // a root is 64-bit Windows 10 unless told otherwise
    // After writing 5.1 on x86, the machine classifies as kind 6, which the version check accepts.
    ASSERT_TRUE(platform::writeOsVersion(5, 1, Processor::X86));
    EXPECT_EQ(ClassifyWindows(0), 6);
    EXPECT_EQ(CheckWindowsVersion(), 0u);
    ASSERT_TRUE(platform::writeOsVersion(4, 0, Processor::X86));
    EXPECT_EQ(CheckWindowsVersion(), kResultWindowsNotAccepted);
    // The extra false argument leaves the version unreadable, so windowsVersion returns nothing
    // and ClassifyWindows returns the 3 it was given.
    ASSERT_TRUE(platform::writeOsVersion(6, 1, Processor::X64, false));
    EXPECT_EQ(ClassifyWindows(3), 3);
    EXPECT_FALSE(platform::windowsVersion());
}

}  // namespace
}  // namespace kvx::installer
