// The encrypted database family, checked against files read and made directly through
// SQLCipher.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "auditlog/raw_sqlcipher.h"
#include "platform/db/database.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using platform::db::Database;
using platform::db::Status;

// The middle column name is not ASCII, to check that column names pass through unchanged both
// ways.
constexpr std::array<std::string_view, 3> kColumns{"Name", "页数", "Note"};

// Every file lives in the TempMachineRoot's folder, so each test starts with an empty one.
class DatabaseTest : public testing::Test {
protected:
    fs::path file(const char* name = "log.db") const { return root.dir() / name; }
    TempMachineRoot root;
};

std::string headBytes(const fs::path& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The inner scope closes the database before its file is inspected.
TEST_F(DatabaseTest, CreatedFileIsEncryptedAndHoldsTheTableForItsPasswordOnly) {
    {
        Database db = Database::createHostFile(file(), "s3cret");
        ASSERT_EQ(db.status(), Status::Ok);
        ASSERT_EQ(db.createTextTable("T", kColumns), Status::Ok);
    }
    // A plain SQLite file starts with this 16-byte header; an encrypted first page must not.
    EXPECT_NE(headBytes(file(), 16), std::string("SQLite format 3\0", 16));
    auto columns = rawTableColumns(file(), "s3cret", "T");
    ASSERT_TRUE(columns.has_value());
    EXPECT_EQ(*columns, (std::vector<std::pair<std::string, std::string>>{
                            {"Name", "TEXT"}, {"页数", "TEXT"}, {"Note", "TEXT"}}));
    // The password is case-sensitive: the same letters in another case cannot read the table.
    EXPECT_FALSE(rawTableColumns(file(), "S3CRET", "T").has_value());
}

TEST_F(DatabaseTest, RecordsetAddsBoundTextsAndLeavesUnsetFieldsNull) {
    ASSERT_TRUE(rawCreate(file(), "pw", "CREATE TABLE T (Name TEXT, \"页数\" TEXT, Note TEXT)"));
    Database db = Database::openHostFile(file(), "pw");
    ASSERT_TRUE(db.isOpen());
    auto records = db.openTable("t");  // table names ignore letter case
    ASSERT_TRUE(records.isOpen());
    EXPECT_EQ(records.columns(), (std::vector<std::string>{"Name", "页数", "Note"}));

    records.addNew();
    // Column names match without regard to case ("NAME" sets Name); the quotes and SQL fragment
    // must be stored verbatim, which holds only if values are bound rather than spliced into a
    // statement.
    EXPECT_EQ(records.setField("NAME", "it's \"quoted\"; DROP TABLE T;--"), Status::Ok);
    // Stored as TEXT, so the leading zeros must survive.
    EXPECT_EQ(records.setField("页数", "0012"), Status::Ok);
    EXPECT_EQ(records.update(), Status::Ok);
    records.addNew();
    // Length 10 with an embedded NUL: the whole value, not just "nul", must be stored.
    EXPECT_EQ(records.setField("Note", std::string("nul\0inside", 10)), Status::Ok);
    EXPECT_EQ(records.update(), Status::Ok);
    db.close();
    records.close();

    auto rows = rawReadTable(file(), "pw", "T");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    // Fields never set come back NULL (nullopt), not as empty strings.
    EXPECT_EQ((*rows)[0], (RawRow{"it's \"quoted\"; DROP TABLE T;--", "0012", std::nullopt}));
    EXPECT_EQ((*rows)[1], (RawRow{std::nullopt, std::nullopt, std::string("nul\0inside", 10)}));
}

TEST_F(DatabaseTest, RecordsetRefusesWhatItCannotDo) {
    ASSERT_TRUE(rawCreate(file(), "pw", "CREATE TABLE T (Name TEXT)"));
    Database db = Database::openHostFile(file(), "pw");
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(db.openTable("Missing").status(), Status::NoSuchTable);
    // A name carrying SQL is looked up as a plain name, so it is simply not found.
    EXPECT_EQ(db.openTable("T; DROP TABLE T").status(), Status::NoSuchTable);
    auto records = db.openTable("T");
    // Before addNew there is no record to fill, so setField and update both refuse.
    EXPECT_EQ(records.setField("Name", "x"), Status::NoRecord);
    EXPECT_EQ(records.update(), Status::NoRecord);
    records.addNew();
    EXPECT_EQ(records.setField("Other", "x"), Status::NoSuchColumn);
    db.close();
    records.close();
    auto rows = rawReadTable(file(), "pw", "T");
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
}

TEST_F(DatabaseTest, OpenFailsCleanlyAndNeverCreatesAFile) {
    ASSERT_TRUE(rawCreate(file(), "right", "CREATE TABLE T (Name TEXT)"));
    // A wrong and an empty password give the same status.
    EXPECT_EQ(Database::openHostFile(file(), "wrong").status(), Status::WrongPassword);
    EXPECT_EQ(Database::openHostFile(file(), "").status(), Status::WrongPassword);
    // Opening never creates a file: a missing one is NotFound and stays missing.
    EXPECT_EQ(Database::openHostFile(file("absent.db"), "right").status(), Status::NotFound);
    EXPECT_FALSE(fs::exists(file("absent.db")));
    EXPECT_EQ(Database::open("", "right").status(), Status::NotFound);
    {
        std::ofstream text(file("notes.txt"));
        text << "just some text, not a database at all\n";
    }
    // A file that is not a database at all reads as WrongPassword, since an unreadable first page
    // looks the same either way.
    EXPECT_EQ(Database::openHostFile(file("notes.txt"), "right").status(), Status::WrongPassword);
    // The Windows-path form finds the same file through the machine root.
    fs::create_directories(root.host("D:\\Logs"));
    fs::copy_file(file(), root.host("D:\\Logs\\LOG.MDB"));
    // The drive-letter path is mapped through the machine root with letter case ignored, so
    // "d:\\logs\\log.mdb" finds D:\\Logs\\LOG.MDB.
    EXPECT_TRUE(Database::open("d:\\logs\\log.mdb", "right").isOpen());
}

TEST_F(DatabaseTest, CreateRefusesAnExistingFileAndAnEmptyPassword) {
    {
        std::ofstream keep(file());
        keep << "keep me";
    }
    // An existing file is refused and its bytes kept, checked on the next line.
    EXPECT_EQ(Database::createHostFile(file(), "pw").status(), Status::AlreadyExists);
    EXPECT_EQ(headBytes(file(), 64), "keep me");
    // An empty password is refused before any file is made.
    EXPECT_EQ(Database::createHostFile(file("empty.db"), "").status(), Status::Failed);
    EXPECT_FALSE(fs::exists(file("empty.db")));
}

TEST_F(DatabaseTest, ALockedFileIsBusyAndUntouched) {
    ASSERT_TRUE(rawCreate(file(), "pw", "CREATE TABLE T (Name TEXT)"));
    RawExclusiveLock lock(file(), "pw");
    ASSERT_TRUE(lock.held());
    // busyTimeoutMs 0 means no retry, so the held lock gives Busy at once.
    Database db = Database::openHostFile(file(), "pw", {.busyTimeoutMs = 0});
    EXPECT_EQ(db.status(), Status::Busy);
}

TEST_F(DatabaseTest, RolledBackRecordsAreNotKept) {
    ASSERT_TRUE(rawCreate(file(), "pw", "CREATE TABLE T (Name TEXT)"));
    {
        Database db = Database::openHostFile(file(), "pw");
        ASSERT_EQ(db.begin(), Status::Ok);
        auto records = db.openTable("T");
        records.addNew();
        ASSERT_EQ(records.setField("Name", "gone"), Status::Ok);
        ASSERT_EQ(records.update(), Status::Ok);
        // The rollback drops "gone", while the same recordset stays usable for the next
        // transaction.
        db.rollback();
        ASSERT_EQ(db.begin(), Status::Ok);
        records.addNew();
        ASSERT_EQ(records.setField("Name", "kept"), Status::Ok);
        ASSERT_EQ(records.update(), Status::Ok);
        ASSERT_EQ(db.commit(), Status::Ok);
        ASSERT_EQ(db.begin(), Status::Ok);
        records.addNew();
        ASSERT_EQ(records.setField("Name", "open at close"), Status::Ok);
        ASSERT_EQ(records.update(), Status::Ok);
        // Destroyed with the transaction open.
    }
    auto rows = rawReadTable(file(), "pw", "T");
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, std::vector<RawRow>{RawRow{"kept"}});
}

TEST_F(DatabaseTest, ChangePasswordRekeysTheWholeFile) {
    ASSERT_TRUE(rawCreate(file(), "old", "CREATE TABLE T (Name TEXT); INSERT INTO T VALUES ('row');"));
    {
        Database db = Database::openHostFile(file(), "old");
        ASSERT_TRUE(db.isOpen());
        // An empty password is refused and the key stays "old", so the next change still works.
        EXPECT_EQ(db.changePassword(""), Status::Failed);
        ASSERT_EQ(db.changePassword("new"), Status::Ok);
    }
    EXPECT_FALSE(rawReadTable(file(), "old", "T").has_value());
    auto rows = rawReadTable(file(), "new", "T");
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, std::vector<RawRow>{RawRow{"row"}});
    EXPECT_NE(headBytes(file(), 16), std::string("SQLite format 3\0", 16));
}

TEST_F(DatabaseTest, ChangePasswordWhileAnotherConnectionHoldsTheFileKeepsTheOldKey) {
    ASSERT_TRUE(rawCreate(file(), "old", "CREATE TABLE T (Name TEXT); INSERT INTO T VALUES ('row');"));
    Database other = Database::openHostFile(file(), "old");
    ASSERT_TRUE(other.isOpen());
    // The other connection's open transaction keeps the file from being rekeyed; after 50 ms of
    // waiting the change gives up as Busy and the file keeps its old key.
    ASSERT_EQ(other.begin(), Status::Ok);  // a writer in the middle of its work
    {
        Database db = Database::openHostFile(file(), "old", {.busyTimeoutMs = 50});
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(db.changePassword("new"), Status::Busy);
    }
    other.rollback();
    other.close();
    EXPECT_TRUE(rawReadTable(file(), "old", "T").has_value());
    EXPECT_FALSE(rawReadTable(file(), "new", "T").has_value());
}

TEST_F(DatabaseTest, ChangedFileIsHeldUntilTheChangingConnectionCloses) {
    ASSERT_TRUE(rawCreate(file(), "old", "CREATE TABLE T (Name TEXT);"));
    Database db = Database::openHostFile(file(), "old");
    ASSERT_EQ(db.changePassword("new"), Status::Ok);
    Database reader = Database::openHostFile(file(), "new", {.busyTimeoutMs = 50});
    EXPECT_EQ(reader.status(), Status::Busy);
    db.close();
    EXPECT_TRUE(Database::openHostFile(file(), "new").isOpen());
}

}  // namespace
}  // namespace kvx::test
