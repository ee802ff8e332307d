/*
 * Tests Windows file attributes on files kept under a temporary machine root. Missing paths fail
 * with ERROR_FILE_NOT_FOUND. Read-only is carried by the host write permission bits. Hidden and
 * system live in a text store under the root, keyed by the lower-cased Windows path, so any
 * spelling of a path reaches the same entry. Each test starts from a file the fixture writes with
 * mode 0644. Folders add the directory bit, forgotten paths start afresh, and names with control
 * characters are refused.
 */
#include "platform/fs/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/base/last_error.h"
#include "support/temp_machine_root.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;
using kvx::test::TempMachineRoot;

constexpr const char* kFile = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\KVX520DL_SMD.DAT";

mode_t hostMode(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so the
    // result compares directly with plain octal modes such as 0444.
    return info.st_mode & 07777;
}

class FileAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        // The chmod after the write gives a known starting mode of 0644, whatever the process
        // umask would have given.
        root_.writeHostFile(kFile, "[JobInfo]\r\n");
        ::chmod(root_.host(kFile).c_str(), 0644);
    }
    TempMachineRoot root_;
};

TEST_F(FileAttributes, MissingFileHasNone) {
    // Cleared first so the checks below show that the failing calls set the code themselves.
    setLastError(0);
    EXPECT_EQ(getFileAttributes("C:\\nothing\\here.txt"), std::nullopt);
    EXPECT_EQ(lastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(setFileAttributes("C:\\nothing\\here.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(lastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileAttributes, PlainFileIsNormal) { EXPECT_EQ(getFileAttributes(kFile), FILE_ATTRIBUTE_NORMAL); }

TEST_F(FileAttributes, ReadOnlyIsTheHostWritePermission) {
    ASSERT_TRUE(setFileAttributes(kFile, FILE_ATTRIBUTE_READONLY));
    // Setting read-only clears every write bit, so 0644 becomes 0444.
    EXPECT_EQ(hostMode(root_.host(kFile)), 0444u);
    EXPECT_EQ(getFileAttributes(kFile), FILE_ATTRIBUTE_READONLY);

    // Clearing read-only gives back the owner write bit only, so 0444 becomes 0644 again.
    ASSERT_TRUE(setFileAttributes(kFile, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(hostMode(root_.host(kFile)), 0644u);
    EXPECT_EQ(getFileAttributes(kFile), FILE_ATTRIBUTE_NORMAL);

    // A file made read-only by a host tool reads read-only too.
    ::chmod(root_.host(kFile).c_str(), 0440);
    EXPECT_EQ(getFileAttributes(kFile), FILE_ATTRIBUTE_READONLY);
    // Setting 0 clears read-only as well: from 0440 only the owner write bit returns, giving 0640,
    // and the group bits stay as the host tool left them.
    ASSERT_TRUE(setFileAttributes(kFile, 0));
    EXPECT_EQ(hostMode(root_.host(kFile)), 0640u);
}

TEST_F(FileAttributes, HiddenAndSystemRoundTripUnderAnySpelling) {
    const std::uint32_t all = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(setFileAttributes(kFile, all));
    EXPECT_EQ(getFileAttributes(kFile), all);
    // Forward slashes, changed letter case and a '.' component all reach the same stored entry.
    EXPECT_EQ(getFileAttributes("c:/PROGRAM FILES (X86)/varq/kvx520dl/./kvx520dl_smd.dat"), all);

    // The 'x\..' pair cancels, so this spelling still names kFile.
    ASSERT_TRUE(setFileAttributes("C:\\program files (x86)\\VARQ\\x\\..\\KVX520DL\\kvx520dl_smd.DAT",
                                  FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(getFileAttributes(kFile), FILE_ATTRIBUTE_HIDDEN);

    // Another file keeps its own attributes.
    root_.writeHostFile("C:\\Program Files (x86)\\VARQ\\KVX520DL\\KVX520DL_RES.DAT", "");
    EXPECT_EQ(getFileAttributes("C:\\Program Files (x86)\\VARQ\\KVX520DL\\KVX520DL_RES.DAT"), FILE_ATTRIBUTE_NORMAL);

    // The store is a plain text file in the root, keyed by the lower-cased Windows path.
    EXPECT_EQ(root_.readHostFile("..\\.kvx\\attributes"), "");  // not reachable through a Windows path
    // Opened straight from the host directory, because the Windows-path read above cannot reach
    // it.
    std::ifstream store(root_.dir() / ".kvx/attributes");
    std::string line;
    std::getline(store, line);
    // Each entry is eight hex digits of the attributes, a tab and the lower-cased path; 00000002
    // is FILE_ATTRIBUTE_HIDDEN, the only bit set just above.
    EXPECT_EQ(line, "00000002\tc:\\program files (x86)\\varq\\kvx520dl\\kvx520dl_smd.dat");

    ASSERT_TRUE(setFileAttributes(kFile, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(getFileAttributes(kFile), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileAttributes, FoldersReportDirectoryAndKeepTheirOwn) {
    const char* folder = "C:\\Program Files (x86)\\VARQ";
    EXPECT_EQ(getFileAttributes(folder), FILE_ATTRIBUTE_DIRECTORY);
    // A folder keeps its own read-only and hidden bits, and reading it adds
    // FILE_ATTRIBUTE_DIRECTORY to them.
    ASSERT_TRUE(setFileAttributes(folder, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(getFileAttributes(folder), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // Read-only on a folder does not stop files being made in it.
    EXPECT_NE(hostMode(root_.host(folder)) & S_IWUSR, 0u);
}

TEST_F(FileAttributes, ForgottenPathStartsAfresh) {
    ASSERT_TRUE(setFileAttributes(kFile, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    fs::remove(root_.host(kFile));
    // Forgetting drops the stored hidden and system bits, so a new file written at the same path
    // reads as NORMAL.
    forgetFileAttributes(kFile);
    root_.writeHostFile(kFile, "new");
    EXPECT_EQ(getFileAttributes(kFile), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileAttributes, NamesWithControlCharactersAreRefused) {
    root_.writeHostFile("C:\\Windows\\Temp\\a\nb", "x");
    setLastError(0);
    // The name holds a newline; the set is refused with ERROR_INVALID_PARAMETER, and the file,
    // which does exist on the host, still reads as NORMAL.
    EXPECT_FALSE(setFileAttributes("C:\\Windows\\Temp\\a\nb", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(getFileAttributes("C:\\Windows\\Temp\\a\nb"), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace kvx::platform
