// The tool that makes the empty audit database of the installation medium, run as a
// program; its output is read directly through SQLCipher and through the sqlcipher shell.
#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "auditlog/logger_fixture.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> kExpectedColumns = {
    {"用户名", "TEXT"},   {"计算机名", "TEXT"}, {"文件名", "TEXT"},   {"打印时间", "TEXT"},
    {"打印页数", "TEXT"}, {"打印份数", "TEXT"}, {"打印结果", "TEXT"},
};

class MakeAuditDb : public testing::Test {
protected:
    // The output path is always the last argument, after any options; extra is taken by value so
    // it can be extended here.
    int make(const fs::path& output, std::vector<std::string> extra = {}) {
        extra.push_back(output.string());
        return runProgram(KVX_MAKE_AUDITDB, extra);
    }
    TempMachineRoot root;
};

TEST_F(MakeAuditDb, MakesAnEmptyTableOfSevenTextColumnsKeyedWithTheInitialPassword) {
    const fs::path out = root.dir() / "DOZ520UZ_ODa.MDB";
    ASSERT_EQ(make(out), 0);
    auto columns = rawTableColumns(out, "30497712", "PRINTDOC");
    ASSERT_TRUE(columns.has_value());
    EXPECT_EQ(*columns, kExpectedColumns);
    auto rows = rawReadTable(out, "30497712", "PRINTDOC");
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
    // A password one digit off the initial one cannot open the database.
    EXPECT_FALSE(rawReadTable(out, "30497711", "PRINTDOC").has_value());
    // Nothing but the database is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.dir())) {
        // Counts entries whose names start with the database name, so any companion file sharing
        // that prefix would raise the count above 1.
        if (entry.path().filename().string().rfind("DOZ520UZ_ODa.MDB", 0) == 0) ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(MakeAuditDb, TheShellOpensItWithThePasswordAsKey) {
    // The test is skipped when the shell is not installed at that fixed path.
    if (!fs::exists("/usr/bin/sqlcipher")) GTEST_SKIP() << "no sqlcipher shell";
    const fs::path out = root.dir() / "shell.MDB";
    ASSERT_EQ(make(out), 0);
    const fs::path script = root.dir() / "script.sql";
    {
        std::ofstream s(script);
        s << "PRAGMA key = '30497712';\n"
             "INSERT INTO PRINTDOC (\"用户名\", \"计算机名\", \"文件名\", \"打印时间\", \"打印页数\", \"打印份数\", "
             "\"打印结果\") VALUES ('u', 'c', 'f', 't', '1', '2', '成功');\n"
             "SELECT * FROM PRINTDOC;\n";
    }
    // stderr is merged into the pipe, so any shell error appears in output and fails the equality
    // below.
    const std::string command = "/usr/bin/sqlcipher '" + out.string() + "' < '" + script.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    pclose(pipe);
    EXPECT_EQ(output, "u|c|f|t|1|2|成功\n");
}

TEST_F(MakeAuditDb, TakesThePasswordFromTheSettings) {
    // The settings file at its fixed machine path replaces the initial password.
    root.writeHostFile("C:\\ProgramData\\VARQ\\kvx520.ini", "[Passwords]\r\nInitialDatabase=Kv7-setting\r\n");
    const fs::path out = root.dir() / "machine.MDB";
    ASSERT_EQ(make(out), 0);
    EXPECT_TRUE(rawReadTable(out, "Kv7-setting", "PRINTDOC").has_value());
    EXPECT_FALSE(rawReadTable(out, "30497712", "PRINTDOC").has_value());

    root.writeHostFile("C:\\medium\\settings.ini", "[Passwords]\r\nInitialDatabase=from-file\r\n");
    const fs::path other = root.dir() / "medium.MDB";
    // --settings takes the password from the named file instead.
    ASSERT_EQ(make(other, {"--settings", "C:\\medium\\settings.ini"}), 0);
    EXPECT_TRUE(rawReadTable(other, "from-file", "PRINTDOC").has_value());
}

TEST_F(MakeAuditDb, NeverReplacesAnExistingFile) {
    const fs::path out = root.dir() / "existing.MDB";
    {
        std::ofstream keep(out);
        keep << "an older log";
    }
    // Making into an existing file fails without touching it; a missing folder or a call with no
    // arguments fails as well.
    EXPECT_NE(make(out), 0);
    std::ifstream in(out);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "an older log");
    EXPECT_NE(make(root.dir() / "no-such-folder" / "x.MDB"), 0);
    EXPECT_NE(runProgram(KVX_MAKE_AUDITDB, {}), 0);
}

}  // namespace
}  // namespace kvx::test
