// The logger's run in this process, where a test can hold the database's lock and look at
// the outcome of each run.
#include <gtest/gtest.h>

#include <filesystem>

#include "auditlog/audit_logger.h"
#include "auditlog/logger_fixture.h"
#include "auditlog/pending_row.h"
#include "platform/db/journal.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using auditlog::Outcome;
using platform::db::Status;

const auditlog::LoggerOptions kNoWait{.busyTimeoutMs = 0};

TEST(LoggerCore, ALockedDatabaseKeepsTheRowPendingUntilTheNextRun) {
    LoggerMachine machine;
    const BuildProfile& profile = usbProfile();
    machine.setUp(profile);
    const JobFields first = sampleRecord("locked.txt");
    machine.writeRecord(profile, first);
    {
        RawExclusiveLock lock(machine.databaseFile(profile), kInitialPassword);
        ASSERT_TRUE(lock.held());
        auto result = auditlog::runAuditLogger(profile, kNoWait);
        EXPECT_EQ(result.outcome, Outcome::KeptPending);
        EXPECT_EQ(result.databaseStatus, Status::Busy);
    }
    const JobFields second = sampleRecord("unlocked.txt");
    machine.writeRecord(profile, second);
    auto result = auditlog::runAuditLogger(profile, kNoWait);
    EXPECT_EQ(result.outcome, Outcome::Added);
    EXPECT_EQ(result.pendingAdded, 1u);
    auto rows = machine.rows(profile);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(first), expectedRow(second)}));
}

TEST(LoggerCore, PendingRecordsThatCannotBeRevealedStayPending) {
    LoggerMachine machine;
    const BuildProfile& profile = networkProfile();
    machine.setUp(profile);
    const std::string pending = machine.databaseWindowsPath(profile) + ".pending";
    const JobFields earlier = sampleRecord("earlier.pdf");
    auto sealed = auditlog::sealRow(asRow(earlier));
    ASSERT_TRUE(sealed.has_value());
    ASSERT_TRUE(platform::db::appendJournalRecord(pending, "KVXSB1:bm90IGEgcmVhbCBzZWFs"));
    ASSERT_TRUE(platform::db::appendJournalRecord(pending, *sealed));

    const JobFields now = sampleRecord("now.pdf");
    machine.writeRecord(profile, now);
    auto result = auditlog::runAuditLogger(profile, kNoWait);
    EXPECT_EQ(result.outcome, Outcome::Added);
    EXPECT_EQ(result.pendingAdded, 1u);
    EXPECT_EQ(result.pendingUnreadable, 1u);
    auto rows = machine.rows(profile);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(earlier), expectedRow(now)}));
    EXPECT_EQ(machine.root().readHostFile(pending), "KVXSB1:bm90IGEgcmVhbCBzZWFs\n");
}

TEST(LoggerCore, ADatabaseWithoutTheTableKeepsTheRowPending) {
    LoggerMachine machine;
    const BuildProfile& profile = usbProfile();
    machine.installLogger(profile);
    fs::create_directories(machine.databaseFile(profile).parent_path());
    ASSERT_TRUE(rawCreate(machine.databaseFile(profile), kInitialPassword, "CREATE TABLE OTHER (x TEXT)"));
    machine.writeLocator(profile, machine.databaseWindowsPath(profile));
    machine.writeRecord(profile, sampleRecord("x.txt"));

    auto result = auditlog::runAuditLogger(profile, kNoWait);
    EXPECT_EQ(result.outcome, Outcome::KeptPending);
    EXPECT_EQ(result.databaseStatus, Status::NoSuchTable);
    EXPECT_TRUE(fs::exists(machine.pendingFile(profile)));
}

TEST(LoggerCore, AnUnknownEnvironmentStopsBeforeAnythingIsWritten) {
    LoggerMachine machine;
    const BuildProfile& profile = usbProfile();
    machine.setUp(profile);
    machine.writeRecord(profile, sampleRecord("x.txt"));
    auto result = auditlog::runAuditLogger(profile, {.environment = "Windows 3.1", .busyTimeoutMs = 0});
    EXPECT_EQ(result.outcome, Outcome::Lost);
    auto rows = machine.rows(profile);
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
    EXPECT_FALSE(fs::exists(machine.pendingFile(profile)));
}

}  // namespace
}  // namespace kvx::test
