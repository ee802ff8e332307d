/*
 * Exercises the INI-style profile reader and writer against a driver data file inside a temporary
 * machine root, addressed by Windows-style paths that the root maps to host files. Tests either
 * write through writeText and writeTextW or seed raw bytes with writeHostFile, then check the
 * values read back and the exact bytes on disk. The cases cover lookup without regard to case,
 * defaults and truncation, code page 936 storage, byte-preserving rewrites, line breaks inside
 * values, malformed files, file modes and attributes, and concurrent writers in threads and in
 * separate processes.
 */
#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/base/last_error.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/paths.h"
#include "support/hex_dump.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::profile {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using kvx::test::TempMachineRoot;

// Windows path of the data file, which the root maps to a host path under its own directory.
constexpr const char* kSmd = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\KVX520DL_SMD.DAT";

class Profile : public ::testing::Test {
protected:
    // Creates the program folder first, since a write into a missing folder fails.
    void SetUp() override { fs::create_directories(root_.host("C:\\Program Files (x86)\\VARQ\\KVX520DL")); }
    // Raw bytes of the file as stored, so line endings and encoded bytes can be compared exactly.
    std::string onDisk() const { return root_.readHostFile(kSmd); }
    TempMachineRoot root_;
};

TEST_F(Profile, BlankedKeysReadASpaceAndZero) {
    for (const char* key : {"UserName", "ComputerName", "strPrintTime", "PageNum", "Copies", "PrintResult"}) {
        // Writing a value first and then a single space shows that the space replaces it, rather
        // than being treated as empty or removing the key.
        ASSERT_TRUE(writeText(kSmd, "PRINT", key, "5"));
        ASSERT_TRUE(writeText(kSmd, "PRINT", key, " "));
    }
    KVX_EXPECT_BYTES_EQ("[PRINT]\r\nUserName= \r\nComputerName= \r\nstrPrintTime= \r\nPageNum= \r\nCopies= \r\n"
                        "PrintResult= \r\n",
                        onDisk());
    EXPECT_EQ(readText(kSmd, "PRINT", "UserName", "none", 64), " ");
    EXPECT_EQ(readTextW(kSmd, u"PRINT", u"PrintResult", u"none", 64), u" ");
    // A value of one space is present but holds no number, so readInt returns 0 rather than the
    // default 7.
    EXPECT_EQ(readInt(kSmd, "PRINT", "PageNum", 7), 0);
    EXPECT_EQ(readInt(kSmd, "PRINT", "Copies", 7), 0);
}

TEST_F(Profile, IntegersAreTheLeadingNumberAndDefaultOnlyWhenMissing) {
    // readInt takes the leading number: 12abc gives 12, abc and an empty value give 0, and the
    // spaces around -3 are skipped. Only a missing key, section or file falls back to the default.
    root_.writeHostFile(kSmd, "[DRVDRV]\r\nMonitorTime=12abc\r\nCommErr=abc\r\nTonerLow=\r\nWarnErr= -3 \r\n");
    EXPECT_EQ(readInt(kSmd, "DRVDRV", "MonitorTime", 3), 12);
    EXPECT_EQ(readInt(kSmd, "DRVDRV", "CommErr", 1), 0);
    EXPECT_EQ(readInt(kSmd, "DRVDRV", "TonerLow", 2), 0);
    EXPECT_EQ(readInt(kSmd, "DRVDRV", "WarnErr", 1), -3);
    EXPECT_EQ(readInt(kSmd, "DRVDRV", "NoOrderAuto", 9), 9);
    EXPECT_EQ(readInt(kSmd, "DRVSET", "MonitorTime", 4), 4);
    EXPECT_EQ(readInt("C:\\no\\such.DAT", "DRVDRV", "MonitorTime", 5), 5);
}

TEST_F(Profile, SectionAndKeyNamesIgnoreCase) {
    ASSERT_TRUE(writeText(kSmd, "FAX", "PrintLog", "D:\\Log\\KVX520DL_PLg.MDB"));
    EXPECT_EQ(readText(kSmd, "Fax", "printlog", "", 260), "D:\\Log\\KVX520DL_PLg.MDB");
    // Writing with other casing updates the existing line and keeps its original spelling of
    // section and key.
    ASSERT_TRUE(writeText(kSmd, "fax", "PRINTLOG", "E:\\x.MDB"));
    KVX_EXPECT_BYTES_EQ("[FAX]\r\nPrintLog=E:\\x.MDB\r\n", onDisk());
    // The file's own path is also found without regard to case.
    EXPECT_EQ(readText("c:\\program files (x86)\\varq\\kvx520dl\\kvx520dl_smd.dat", "FAX", "PrintLog", "", 260),
              "E:\\x.MDB");
}

TEST_F(Profile, MissingFileSectionOrKeyGivesTheDefault) {
    // A missing file, section or key returns the default, and an empty default gives an empty
    // string.
    EXPECT_EQ(readText("C:\\none\\KVX520DL_RES.DAT", "SETDRV", "PAPER_USERDEFINED", "User Defined Size", 32),
              "User Defined Size");
    root_.writeHostFile(kSmd, "[DRVSPA]\r\nPrinting=1\r\n");
    EXPECT_EQ(readText(kSmd, "DRVSPA", "zPort", "NONE", 32), "NONE");
    EXPECT_EQ(readText(kSmd, "DRVMSG", "msgData", "", 32), "");
    EXPECT_EQ(readTextW(kSmd, u"COMMON", u"PRINTER_NAME", u"KVX520", 31), u"KVX520");
}

TEST_F(Profile, ReadsAreCutToCapacityLessOneWithoutSplittingCharacters) {
    // For readText the capacity counts the stored code-page bytes, and for readTextW it counts
    // UTF-16 units; one of them is kept back. Narrow: capacity 3 leaves 2 bytes, one character; 4
    // leaves 3 bytes, still one, since the second character's two bytes do not fit; 6 leaves 5,
    // giving 成功a where UTF-8 would fit only 成. Wide: capacity 2 leaves 1 unit, giving 成.
    ASSERT_TRUE(writeText(kSmd, "JobInfo", "Doc", "成功ab"));  // B3 C9 B9 A6 61 62
    struct Case {
        std::size_t capacity;
        const char* narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {0, "", u""},        {1, "", u""},        {2, "", u"成"},        {3, "成", u"成功"},
        {4, "成", u"成功a"}, {5, "成功", u"成功ab"}, {6, "成功a", u"成功ab"}, {100, "成功ab", u"成功ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        EXPECT_EQ(readText(kSmd, "JobInfo", "Doc", "", c.capacity), c.narrow);
        EXPECT_EQ(readTextW(kSmd, u"JobInfo", u"Doc", u"", c.capacity), c.wide);
    }
    // Defaults are cut the same way.
    EXPECT_EQ(readText(kSmd, "JobInfo", "Missing", "失败xyz", 4), "失");
    EXPECT_EQ(readText(kSmd, "JobInfo", "Missing", "abcdef", 4), "abc");
    EXPECT_EQ(readTextW(kSmd, u"JobInfo", u"Missing", u"abcdef", 4), u"abc");
    // A surrogate pair is never split.
    EXPECT_EQ(readTextW(kSmd, u"JobInfo", u"Missing", u"a\U0001F600", 3), u"a");
    EXPECT_EQ(readTextW(kSmd, u"JobInfo", u"Missing", u"a\U0001F600", 4), u"a\U0001F600");
}

TEST_F(Profile, TextsAreStoredInCodePage936) {
    struct Case {
        const char* utf8;
        std::u16string wide;
        const char* bytes;
    };
    const Case cases[] = {
        {"成功", u"\u6210\u529F", "\xB3\xC9\xB9\xA6"},
        {"停止", u"\u505C\u6B62", "\xCD\xA3\xD6\xB9"},
        {"失败", u"\u5931\u8D25", "\xCA\xA7\xB0\xDC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // The narrow and the wide writer store the same bytes, and both readers convert them back.
        ASSERT_TRUE(writeText(kSmd, "PRINT", "PrintResult", c.utf8));
        KVX_EXPECT_BYTES_EQ("[PRINT]\r\nPrintResult="s + c.bytes + "\r\n", onDisk());
        EXPECT_EQ(readText(kSmd, "PRINT", "PrintResult", "", 32), c.utf8);
        EXPECT_EQ(readTextW(kSmd, u"PRINT", u"PrintResult", u"", 32), c.wide);

        ASSERT_TRUE(writeTextW(kSmd, u"PRINT", u"PrintResult", c.wide));
        KVX_EXPECT_BYTES_EQ("[PRINT]\r\nPrintResult="s + c.bytes + "\r\n", onDisk());
        EXPECT_EQ(readText(kSmd, "PRINT", "PrintResult", "", 32), c.utf8);
    }
    // Chinese section and key names work too.
    ASSERT_TRUE(writeTextW(kSmd, u"\u6253\u5370", u"\u72B6\u6001", u"\u5C31\u7EEA"));
    EXPECT_EQ(readText(kSmd, "打印", "状态", "", 32), "就绪");
}

TEST_F(Profile, RewriteKeepsEveryOtherByte) {
    const std::string before =
        "; shipped with the driver\r\n"
        "[DRVMSG]\r\n"
        "msgSending=0\r\n"
        "msgCode = 1001\r\n"
        "  odd line without equals\n"
        "msgRun=0\n"
        "\r\n"
        "[DRVDRV]\r\n"
        "MonitorTime=3\r\n";
    root_.writeHostFile(kSmd, before);
    // msgCode is matched ignoring case and the space before '='. The text after '=' is replaced
    // and the key's spelling is kept, so "msgCode = 1001" becomes "msgCode =6007". A new key goes
    // after the section's last non-blank line, and a new section is appended at the end. Lines
    // without '=' and bare LF endings stay as they were.
    ASSERT_TRUE(writeText(kSmd, "drvmsg", "MSGCODE", "6007"));
    ASSERT_TRUE(writeText(kSmd, "DRVMSG", "msgResult", "4"));
    ASSERT_TRUE(writeText(kSmd, "DRVSET", "Year", "2026"));
    const std::string after =
        "; shipped with the driver\r\n"
        "[DRVMSG]\r\n"
        "msgSending=0\r\n"
        "msgCode =6007\r\n"
        "  odd line without equals\n"
        "msgRun=0\n"
        "msgResult=4\r\n"
        "\r\n"
        "[DRVDRV]\r\n"
        "MonitorTime=3\r\n"
        "[DRVSET]\r\n"
        "Year=2026\r\n";
    KVX_EXPECT_BYTES_EQ(after, onDisk());
    // Writing the value a key already has leaves the file as it is.
    ASSERT_TRUE(writeText(kSmd, "DRVMSG", "msgSending", "0"));
    KVX_EXPECT_BYTES_EQ(after, onDisk());
}

TEST_F(Profile, ValuesNeverAddLines) {
    // Each CR and each LF in a value becomes a space, so the two line breaks turn into two spaces
    // and no [FAX] section appears.
    ASSERT_TRUE(writeText(kSmd, "PRINT", "strDocmentName", "report\r\n[FAX]\r\nPrintLog=C:\\evil.MDB"));
    EXPECT_EQ(readText(kSmd, "FAX", "PrintLog", "none", 260), "none");
    EXPECT_EQ(readText(kSmd, "PRINT", "strDocmentName", "", 260), "report  [FAX]  PrintLog=C:\\evil.MDB");
    // A section or key name holding a line break is refused outright with ERROR_INVALID_PARAMETER
    // rather than being altered.
    EXPECT_FALSE(writeText(kSmd, "PRINT]\r\n[FAX", "k", "v"));
    EXPECT_FALSE(writeText(kSmd, "PRINT", "PrintLog=x\r\nk", "v"));
    EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Profile, GarbageFilesReadWithoutHarm) {
    std::string garbage;
    // A fixed seed makes the random bytes the same on every run.
    std::mt19937 random(936);
    for (int i = 0; i < 65536; ++i) garbage += static_cast<char>(random() & 0xFF);
    garbage += "\n" + std::string(100 * 1024, 'L') + "\n";       // a 100 KB line
    garbage += std::string(100 * 1024, '=') + "\n";               // a 100 KB line of '='
    garbage += "[" + std::string(50 * 1024, '[') + "\n";          // an endless header
    garbage += "no equals here\n\0\0\0\n"s;
    // The only well-formed section comes after the long lines and the unclosed header, so reading
    // it shows that the parser gets past them.
    garbage += "[PRINT]\r\nPageNum=12abc\r\n";
    garbage += std::string(10, '\0') + "\xFF\xFE\x81";
    root_.writeHostFile(kSmd, garbage);

    EXPECT_EQ(readText(kSmd, "DRVMSG", "msgCode", "1001", 32), "1001");
    // Only the well-formed PageNum line yields a value; the absent sections read their defaults.
    EXPECT_EQ(readInt(kSmd, "PRINT", "PageNum", -1), 12);
    EXPECT_EQ(readTextW(kSmd, u"DRVSPA", u"zPort", u"NONE", 32), u"NONE");

    ASSERT_TRUE(writeText(kSmd, "PRINT", "Copies", "2"));
    std::string now = onDisk();
    // The new key goes after PageNum; every garbage byte before and after stays.
    std::string expected = garbage;
    // 15 is the length of "PageNum=12abc\r\n", so the insertion point falls just after that line.
    expected.insert(expected.find("PageNum=12abc\r\n") + 15, "Copies=2\r\n");
    // Comparing with EXPECT_TRUE and printing only the sizes keeps a failure message short instead
    // of dumping a file of over 300 KB.
    EXPECT_TRUE(now == expected) << "sizes " << now.size() << " vs " << expected.size();
    EXPECT_EQ(readInt(kSmd, "PRINT", "Copies", -1), 2);
}

TEST_F(Profile, WriteFailsWithoutTheFolderAndMakesNone) {
    setLastError(0);
    EXPECT_FALSE(writeText("C:\\Program Files (x86)\\VARQ\\Missing\\x.DAT", "A", "k", "v"));
    // The missing folder is reported as ERROR_PATH_NOT_FOUND, and the write creates neither the
    // folder nor the file.
    EXPECT_EQ(lastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(root_.host("C:\\Program Files (x86)\\VARQ\\Missing")));
}

TEST_F(Profile, WriteCreatesTheFile) {
    // With no file present, the write creates one holding just the new section and key, with CRLF
    // endings.
    ASSERT_TRUE(writeText(kSmd, "DRVSPA", "zPort", "USB001"));
    KVX_EXPECT_BYTES_EQ("[DRVSPA]\r\nzPort=USB001\r\n", onDisk());
}

TEST_F(Profile, ReadOnlyFileIsNotWritten) {
    root_.writeHostFile(kSmd, "[A]\r\nk=1\r\n");
    // The read-only attribute blocks the write with ERROR_ACCESS_DENIED and leaves the bytes
    // untouched; clearing it with FILE_ATTRIBUTE_NORMAL lets the same write through.
    ASSERT_TRUE(setFileAttributes(kSmd, FILE_ATTRIBUTE_READONLY));
    setLastError(0);
    EXPECT_FALSE(writeText(kSmd, "A", "k", "2"));
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(onDisk(), "[A]\r\nk=1\r\n");
    ASSERT_TRUE(setFileAttributes(kSmd, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(writeText(kSmd, "A", "k", "2"));
    EXPECT_EQ(onDisk(), "[A]\r\nk=2\r\n");
}

TEST_F(Profile, WriteKeepsTheFilesModeAndAttributes) {
    root_.writeHostFile(kSmd, "[A]\r\nk=1\r\n");
    ::chmod(root_.host(kSmd).c_str(), 0604);
    // The unusual mode 0604 and the hidden and system attributes must survive the rewrite
    // unchanged.
    ASSERT_TRUE(setFileAttributes(kSmd, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(writeText(kSmd, "A", "k", "2"));
    struct stat info {};
    ASSERT_EQ(::stat(root_.host(kSmd).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(getFileAttributes(kSmd), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // No temporary file is left beside it.
    int entries = 0;
    // The folder held only the data file before the write, so a second entry would be a leftover
    // temporary file.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_.host(kSmd).parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(Profile, WinIniVariantsUseTheMachinesWinIni) {
    // The win.ini variants take no file path; they use C:\Windows\win.ini inside the machine root
    // and match names without regard to case.
    ASSERT_TRUE(writeWinIniText("DRVSTM", "StmInUse", "1"));
    ASSERT_TRUE(writeWinIniText("Q7Setup", "STM", "1"));
    KVX_EXPECT_BYTES_EQ("[DRVSTM]\r\nStmInUse=1\r\n[Q7Setup]\r\nSTM=1\r\n", root_.readHostFile("C:\\Windows\\win.ini"));
    EXPECT_EQ(readWinIniInt("drvstm", "stminuse", 0), 1);
    EXPECT_EQ(readWinIniInt("DRVSTM", "Connect", 7), 7);
    EXPECT_EQ(readWinIniText("Q7SETUP", "STM", "", 8), "1");
}

TEST_F(Profile, ConcurrentWritersLoseNothingAndReadersSeeWholeFiles) {
    ASSERT_TRUE(writeText(kSmd, "DRVMSG", "msgCode", "1001"));
    constexpr int kKeys = 60;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        // The reader keeps reading a key that no writer touches, so any other result means it saw
        // a file that was half written or missing.
        while (!done) {
            if (readText(kSmd, "DRVMSG", "msgCode", "missing", 32) != "1001") ++badReads;
        }
    });
    auto writer = [&](const char* section) {
        for (int i = 0; i < kKeys; ++i) {
            // The two writers add keys to different sections of one file, so every write has to
            // hold the file for its whole read-modify-write or one thread's keys would be lost.
            writeText(kSmd, section, "Key" + std::to_string(i), std::to_string(i * 7));
        }
    };
    std::thread a(writer, "DRVSET");
    std::thread b(writer, "DRVGET");
    a.join();
    b.join();
    done = true;
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    for (const char* section : {"DRVSET", "DRVGET"}) {
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_EQ(readInt(kSmd, section, "Key" + std::to_string(i), -1), i * 7) << section << i;
        }
    }
}

TEST_F(Profile, WritersInTwoProcessesLoseNothing) {
    constexpr int kKeys = 40;
    auto writeAll = [](const char* section) {
        for (int i = 0; i < kKeys; ++i) writeText(kSmd, section, "K" + std::to_string(i), std::to_string(i));
    };
    // The forked child writes its own section while the parent writes another. _exit leaves the
    // child without running exit handlers or flushing the stdio buffers copied from the parent.
    pid_t child = ::fork();
    if (child == 0) {
        writeAll("Child");
        ::_exit(0);
    }
    writeAll("Parent");
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Every key from both processes must be present, so writes from separate processes are
    // serialized too, not only writes from threads of one process.
    for (const char* section : {"Child", "Parent"}) {
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_EQ(readInt(kSmd, section, "K" + std::to_string(i), -1), i) << section << i;
        }
    }
}

}  // namespace
}  // namespace kvx::platform::profile
