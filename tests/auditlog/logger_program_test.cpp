// The logger programs run as the render plug-in runs them: as a child process in a machine,
// with the database read back independently through SQLCipher.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "auditlog/logger_fixture.h"
#include "common/shared_state.h"
#include "platform/process/named_mutex.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, so a non-empty result also proves the file
// exists.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Gives each instantiation a readable suffix, Usb or Network, in test names.
std::string buildName(const testing::TestParamInfo<Build>& info) {
    return info.param == Build::Usb ? "Usb" : "Network";
}

class LoggerProgram : public testing::TestWithParam<Build> {
protected:
    // Each test gets its own LoggerMachine, so no files carry over between tests or builds.
    const BuildProfile& profile() const { return profileFor(GetParam()); }
    LoggerMachine machine;
};

TEST_P(LoggerProgram, AddsTheRecordAsOneRowReadableOnlyWithThePassword) {
    machine.setUp(profile());
    const JobFields record = sampleRecord("季度报表.xlsx");
    machine.writeRecord(profile(), record);

    EXPECT_EQ(machine.runLogger(profile()), 0);

    auto rows = machine.rows(profile());
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front(), expectedRow(record));
    // Neither a password one digit off the initial one nor an empty password can open the file.
    EXPECT_FALSE(machine.rows(profile(), "30497713").has_value());
    EXPECT_FALSE(machine.rows(profile(), "").has_value());
    // The file holds nothing readable without the key.
    const std::string bytes = fileBytes(machine.databaseFile(profile()));
    // Searching the raw bytes for sample texts shows that the stored row is not in plain text.
    EXPECT_EQ(bytes.find("ACCOUNTS-PC7"), std::string::npos);
    EXPECT_EQ(bytes.find("zhang.wei"), std::string::npos);
    // A successful run leaves no pending file beside the database.
    EXPECT_FALSE(fs::exists(machine.pendingFile(profile())));
}

TEST_P(LoggerProgram, AbsentCountsAreWrittenAsZero) {
    machine.setUp(profile());
    JobFields record = sampleRecord("no-counts.txt");
    // With pages and copies unset, writeRecord writes neither key, so the logger finds no counts
    // at all.
    record.pages.reset();
    record.copies.reset();
    machine.writeRecord(profile(), record);
    ASSERT_EQ(machine.runLogger(profile()), 0);

    // The record as the render plug-in leaves it after the logger started: single spaces.
    JobFields blanked;
    // Chained assignment sets six fields to a single space. document stays unset, so the file
    // keeps the first record's document name.
    blanked.user = blanked.computer = blanked.time = blanked.pages = blanked.copies = blanked.result = " ";
    machine.writeRecord(profile(), blanked);
    ASSERT_EQ(machine.runLogger(profile()), 0);

    auto rows = machine.rows(profile());
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0][4], "0");
    EXPECT_EQ((*rows)[0][5], "0");
    EXPECT_EQ((*rows)[0][2], "no-counts.txt");
    // The expectations here also require that a count of a single space is stored as "0".
    EXPECT_EQ((*rows)[1][4], "0");
    EXPECT_EQ((*rows)[1][5], "0");
}

TEST_P(LoggerProgram, NoRecordFileAtAllStillAddsARowOfEmptyTextsAndZeroCounts) {
    machine.setUp(profile());
    // setUp writes only the locator in the driver folder, so this confirms that the program
    // folder's record file really is absent before the run.
    ASSERT_FALSE(fs::exists(machine.root().host(state::sharedStatePath(profile()))));
    ASSERT_EQ(machine.runLogger(profile()), 0);
    auto rows = machine.rows(profile());
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    // With no record, every text is stored empty and both counts are stored as "0".
    EXPECT_EQ(rows->front(), (RawRow{"", "", "", "", "0", "0", ""}));
}

TEST_P(LoggerProgram, WithTheMutexHeldTheRowWaitsEncryptedAndTheNextRunAddsItOnce) {
    machine.setUp(profile());
    const JobFields first = sampleRecord("合同-第一版.docx");
    machine.writeRecord(profile(), first);
    {
        // The inner scope holds the logger's named mutex only for the first run; leaving the scope
        // releases it so later runs can take it.
        auto other = platform::NamedMutex::create(profile().auditLoggerMutex);
        ASSERT_TRUE(other.owned());
        EXPECT_EQ(machine.runLogger(profile()), 0);
        auto rows = machine.rows(profile());
        ASSERT_TRUE(rows.has_value());
        // While the mutex is held, the run still exits 0 but adds no row.
        EXPECT_TRUE(rows->empty());
    }
    // After the held-mutex run the row waits beside the database. The finds below check that no
    // sample text, not even a slice of the document name, appears in it in plain form.
    const std::string pending = fileBytes(machine.pendingFile(profile()));
    ASSERT_FALSE(pending.empty());
    EXPECT_EQ(pending.find("ACCOUNTS-PC7"), std::string::npos);
    EXPECT_EQ(pending.find("zhang.wei"), std::string::npos);
    EXPECT_EQ(pending.find("第一版"), std::string::npos);

    const JobFields second = sampleRecord("second.pdf");
    machine.writeRecord(profile(), second);
    EXPECT_EQ(machine.runLogger(profile()), 0);
    // The second run consumes the pending row and removes the file before adding its own row.
    EXPECT_FALSE(fs::exists(machine.pendingFile(profile())));

    const JobFields third = sampleRecord("third.pdf");
    machine.writeRecord(profile(), third);
    EXPECT_EQ(machine.runLogger(profile()), 0);

    auto rows = machine.rows(profile());
    ASSERT_TRUE(rows.has_value());
    // The waiting row is added once and ahead of the later jobs, so the table lists first, second
    // and third.
    EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(first), expectedRow(second), expectedRow(third)}));
}

TEST_P(LoggerProgram, ADatabaseWithAnotherPasswordIsLeftAloneAndTheRowWaits) {
    machine.setUp(profile(), "not-the-initial");
    const JobFields first = sampleRecord("a.txt");
    machine.writeRecord(profile(), first);
    const std::string before = fileBytes(machine.databaseFile(profile()));

    EXPECT_EQ(machine.runLogger(profile()), 0);
    // The logger cannot open a database keyed with another password, and it leaves the file
    // byte-for-byte unchanged.
    EXPECT_EQ(fileBytes(machine.databaseFile(profile())), before);
    EXPECT_TRUE(fs::exists(machine.pendingFile(profile())));

    // Once the password kept for the database is the right one, both rows go in.
    ASSERT_TRUE(state::storeDatabasePassword(profile(), kLoggerEnvironment, "not-the-initial"));
    const JobFields second = sampleRecord("b.txt");
    machine.writeRecord(profile(), second);
    EXPECT_EQ(machine.runLogger(profile()), 0);
    auto rows = machine.rows(profile(), "not-the-initial");
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(first), expectedRow(second)}));
    EXPECT_FALSE(fs::exists(machine.pendingFile(profile())));
}

TEST_P(LoggerProgram, AChangedPasswordKeptInProtectedFormOpensTheDatabase) {
    // A password with a semicolon and a single quote must survive being stored and used as the
    // key.
    machine.setUp(profile(), "Xy7;pass'word");
    ASSERT_TRUE(state::storeDatabasePassword(profile(), kLoggerEnvironment, "Xy7;pass'word"));
    const JobFields record = sampleRecord("after-change.pdf");
    machine.writeRecord(profile(), record);

    EXPECT_EQ(machine.runLogger(profile()), 0);
    auto rows = machine.rows(profile(), "Xy7;pass'word");
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, std::vector<RawRow>{expectedRow(record)});
    // The database stays keyed only with the changed password; the logger does not re-key it to
    // the initial one.
    EXPECT_FALSE(machine.rows(profile(), kInitialPassword).has_value());
}

TEST_P(LoggerProgram, AMissingDatabaseIsNotCreatedAndTheRowWaitsForIt) {
    // Only the logger, the locator and the empty folder are set up, and no database file is made.
    machine.installLogger(profile());
    machine.writeLocator(profile(), machine.databaseWindowsPath(profile()));
    fs::create_directories(machine.databaseFile(profile()).parent_path());
    const JobFields first = sampleRecord("early.txt");
    machine.writeRecord(profile(), first);

    EXPECT_EQ(machine.runLogger(profile()), 0);
    // The logger does not create the missing database; the row waits beside where it should be.
    EXPECT_FALSE(fs::exists(machine.databaseFile(profile())));
    EXPECT_TRUE(fs::exists(machine.pendingFile(profile())));

    machine.createDatabase(profile(), kInitialPassword);
    const JobFields second = sampleRecord("later.txt");
    machine.writeRecord(profile(), second);
    EXPECT_EQ(machine.runLogger(profile()), 0);
    auto rows = machine.rows(profile());
    ASSERT_TRUE(rows.has_value());
    // Once the database exists, the earlier row goes in before the new one.
    EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(first), expectedRow(second)}));
}

// Where the database folder cannot keep a row (no path to it, no such folder, a folder where
// nothing can be made, a damaged locator), the row waits sealed in the program folder and the
// record says where and why; once the database can be reached the next run adds the rows in
// the order they were printed, each once, and leaves no pending file anywhere.
TEST_P(LoggerProgram, RowsTheDatabaseFolderCannotKeepWaitInTheProgramFolderUntilItCan) {
    struct Case {
        const char* name;
        // breakIt runs after setUp to put one fault into the machine; why is a substring expected
        // in LogResult.
        std::function<void(LoggerMachine&)> breakIt;
        const char* why;  // part of the reason the record gives
    };
    const std::string databaseFile(profile().auditDatabaseFile);
    // The driver state file's Windows path, overwritten directly in the damaged-locator case.
    const std::string locator = state::driverSharedStatePath(profile(), kLoggerEnvironment);
    const std::vector<Case> cases = {
        {"no database path", [&](LoggerMachine& m) { m.writeLocator(profile(), ""); }, "[Fax] PrintLog"},
        {"a folder never made",
         [&](LoggerMachine& m) { m.writeLocator(profile(), "D:\\Never\\Made\\" + databaseFile); },
         "cannot be opened (not found)"},
        {"a folder where nothing can be made",
         [&](LoggerMachine& m) {
             // As root no permission keeps a folder from being written: the folder is a link
             // to one where no file can be created.
             fs::create_directory_symlink("/proc", m.root().host("D:\\Proc"));
             m.writeLocator(profile(), "D:\\Proc\\" + databaseFile);
         },
         "cannot be opened (not found)"},
        {"a damaged locator file",
         [&](LoggerMachine& m) {
             static const char damaged[] = "\x00\xff[Fa\x01x]\nPrint\x00Log=\xfe\n";
             // The length is sizeof minus one, so only the literal's terminating NUL is dropped;
             // building from a pointer alone would cut the bytes at the first NUL inside.
             m.root().writeHostFile(locator, std::string(damaged, sizeof damaged - 1));
         },
         "[Fax] PrintLog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh machine per case keeps the files one case breaks away from the next case.
        LoggerMachine m;
        m.setUp(profile());
        // The working database path is saved before breaking, so the locator can be restored
        // later.
        const std::string database = m.databaseWindowsPath(profile());
        c.breakIt(m);
        const JobFields first = sampleRecord("第一份.docx");
        const JobFields second = sampleRecord("second.pdf");
        for (const JobFields* record : {&first, &second}) {
            m.writeRecord(profile(), *record);
            EXPECT_EQ(m.runLogger(profile()), 0);
            const std::string said = m.logResult(profile());
            // rfind with position 0 matches only at the start, so this checks that LogResult
            // begins with the program-folder pending path.
            EXPECT_EQ(said.rfind("kept in C:\\Program Files (x86)\\VARQ\\KVX520DL\\" + databaseFile + ".pending: ", 0),
                      0u)
                << said;
            EXPECT_NE(said.find(c.why), std::string::npos) << said;
        }
        const std::string kept = fileBytes(m.programFolderPendingFile(profile()));
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.find("zhang.wei"), std::string::npos) << "a pending row in clear text";
        EXPECT_EQ(kept.find("second.pdf"), std::string::npos) << "a pending row in clear text";
        struct stat info {};
        ASSERT_EQ(::stat(m.programFolderPendingFile(profile()).c_str(), &info), 0);
        // Masking with 0777 drops the file type bits; 0600 means only the owner may read and write
        // the pending file.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        auto rows = m.rows(profile());
        ASSERT_TRUE(rows.has_value());
        EXPECT_TRUE(rows->empty());

        // Mended: the next job's run adds both waiting rows, then its own.
        m.writeLocator(profile(), database);
        const JobFields third = sampleRecord("third.xlsx");
        m.writeRecord(profile(), third);
        EXPECT_EQ(m.runLogger(profile()), 0);
        // Two jobs ran while the fault was in place, hence exactly 2 pending rows.
        EXPECT_EQ(m.logResult(profile()), "added, after 2 pending rows");
        rows = m.rows(profile());
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(first), expectedRow(second), expectedRow(third)}));
        EXPECT_FALSE(fs::exists(m.programFolderPendingFile(profile())));
        EXPECT_FALSE(fs::exists(m.pendingFile(profile())));
    }
}

// Rows kept beside the database, then in the program folder, then (while rows wait there)
// in the program folder again although the database folder is fine: added in printing order.
TEST_P(LoggerProgram, RowsKeptInBothPlacesAreAddedInTheOrderTheyWerePrinted) {
    machine.setUp(profile());
    const std::string database = machine.databaseWindowsPath(profile());
    std::vector<JobFields> printed;
    // Every call appends its record to printed, so expected follows the order in which the jobs
    // ran.
    auto runWith = [&](const std::string& document) {
        printed.push_back(sampleRecord(document));
        machine.writeRecord(profile(), printed.back());
        EXPECT_EQ(machine.runLogger(profile()), 0);
        return machine.logResult(profile());
    };
    // The Windows form of pendingFile, as it appears in LogResult texts.
    const std::string beside = database + ".pending";
    const std::string inProgramFolder =
        "C:\\Program Files (x86)\\VARQ\\KVX520DL\\" + std::string(profile().auditDatabaseFile) + ".pending";
    {
        auto other = platform::NamedMutex::create(profile().auditLoggerMutex);
        ASSERT_TRUE(other.owned());
        EXPECT_EQ(runWith("1.txt").rfind("kept in " + beside + ": another audit logger", 0), 0u);
    }
    machine.writeLocator(profile(), "");
    // With an empty locator the row goes to the program folder, not beside the database.
    EXPECT_EQ(runWith("2.txt").rfind("kept in " + inProgramFolder + ": no database path", 0), 0u);
    machine.writeLocator(profile(), database);
    {
        auto other = platform::NamedMutex::create(profile().auditLoggerMutex);
        ASSERT_TRUE(other.owned());
        // Job 3 also lands in the program folder, where a row is already waiting, even though the
        // database path works again.
        EXPECT_EQ(runWith("3.txt").rfind("kept in " + inProgramFolder + ": another audit logger", 0), 0u);
    }
    // One row waits beside the database and two in the program folder: 3 in all.
    EXPECT_EQ(runWith("4.txt"), "added, after 3 pending rows");
    std::vector<RawRow> expected;
    for (const JobFields& record : printed) expected.push_back(expectedRow(record));
    auto rows = machine.rows(profile());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, expected);
    EXPECT_FALSE(fs::exists(machine.pendingFile(profile())));
    EXPECT_FALSE(fs::exists(machine.programFolderPendingFile(profile())));
}

TEST_P(LoggerProgram, DocumentNamesThatLookLikeStatementsAreStoredVerbatim) {
    machine.setUp(profile());
    // Names shaped like SQL, parameter placeholders, format specifiers and a key=value text; each
    // must be stored as plain data.
    const std::vector<std::string> names = {
        "a'); DROP TABLE PRINTDOC; --",
        "x\"; DELETE FROM PRINTDOC WHERE 1=1; --",
        "Robert'); INSERT INTO PRINTDOC VALUES('1','2','3','4','5','6','7');--",
        "报表' OR '1'='1",
        "?1 ?2 :name @p $x %s%n%d",
        "]; pwd=30497712; [",
    };
    for (const std::string& name : names) {
        machine.writeRecord(profile(), sampleRecord(name));
        ASSERT_EQ(machine.runLogger(profile()), 0) << name;
    }
    auto rows = machine.rows(profile());
    ASSERT_TRUE(rows.has_value());
    // The row count equals the number of names, so no name removed or added rows.
    ASSERT_EQ(rows->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ((*rows)[i], expectedRow(sampleRecord(names[i]))) << names[i];
    }
}

// Runs every LoggerProgram test once per build.
INSTANTIATE_TEST_SUITE_P(Builds, LoggerProgram, testing::Values(Build::Usb, Build::Network), buildName);

TEST(LoggerBuilds, EachBuildReadsItsOwnRecordAndHoldsItsOwnMutex) {
    LoggerMachine machine;
    const BuildProfile& usb = usbProfile();
    const BuildProfile& net = networkProfile();
    // Both builds share one machine root but use their own files, so both setUp calls can run.
    machine.setUp(usb);
    machine.setUp(net);
    const JobFields usbRecord = sampleRecord("from-usb.doc");
    JobFields netRecord = sampleRecord("from-network.doc");
    netRecord.user = "li.na";
    machine.writeRecord(usb, usbRecord);
    machine.writeRecord(net, netRecord);

    {
        // A running USB logger does not keep the network logger from adding its row.
        auto usbRunning = platform::NamedMutex::create(usb.auditLoggerMutex);
        ASSERT_TRUE(usbRunning.owned());
        // The network logger still adds its row while the USB build's mutex is held.
        EXPECT_EQ(machine.runLogger(net), 0);
        EXPECT_EQ(machine.runLogger(usb), 0);
    }
    auto netRows = machine.rows(net);
    ASSERT_TRUE(netRows.has_value());
    EXPECT_EQ(*netRows, std::vector<RawRow>{expectedRow(netRecord)});
    auto usbRows = machine.rows(usb);
    ASSERT_TRUE(usbRows.has_value());
    EXPECT_TRUE(usbRows->empty());
    // Only the USB run, which found its mutex held, left a row waiting beside its database.
    EXPECT_TRUE(fs::exists(machine.pendingFile(usb)));
    EXPECT_FALSE(fs::exists(machine.pendingFile(net)));

    {
        auto netRunning = platform::NamedMutex::create(net.auditLoggerMutex);
        ASSERT_TRUE(netRunning.owned());
        // Holding only the network mutex no longer blocks the USB logger.
        EXPECT_EQ(machine.runLogger(usb), 0);
    }
    usbRows = machine.rows(usb);
    ASSERT_TRUE(usbRows.has_value());
    // The pending row from the held mutex, then this run's row: the USB record both times.
    EXPECT_EQ(*usbRows, (std::vector<RawRow>{expectedRow(usbRecord), expectedRow(usbRecord)}));
    netRows = machine.rows(net);
    ASSERT_TRUE(netRows.has_value());
    // The USB run did not touch the network database, which still holds its single row.
    EXPECT_EQ(netRows->size(), 1u);
}

}  // namespace
}  // namespace kvx::test
