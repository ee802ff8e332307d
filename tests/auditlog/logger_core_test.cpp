// The logger's run in this process, where a test can hold the database's lock and look at
// the outcome of each run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "auditlog/audit_logger.h"
#include "auditlog/logger_fixture.h"
#include "auditlog/pending_row.h"
#include "common/shared_state.h"
#include "platform/db/journal.h"
#include "platform/process/named_event.h"
#include "platform/process/named_mutex.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using auditlog::Outcome;
using platform::db::Status;

// A busy timeout of 0 makes a locked database fail at once as Busy instead of waiting.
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
        // Under the lock the row cannot go in, so it stays in the journal for the next run.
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
    // The next run adds the kept row before the new one, and pendingAdded counts only the kept
    // one.
    EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(first), expectedRow(second)}));
}

// The logger says it has taken the record in as soon as it has read it, even while another
// logger of the build is still adding its row; it then waits for that one and adds its own
// row itself. Only a logger that outstays the wait leaves the row pending.
TEST(LoggerCore, TakesTheRecordThenWaitsForTheLoggerBeforeIt) {
    using namespace std::chrono_literals;
    LoggerMachine machine;
    const BuildProfile& profile = usbProfile();
    machine.setUp(profile);
    const std::string taken = state::print::recordTakenEventName(profile);
    struct Case {
        const char* document;
        std::chrono::milliseconds otherHoldsFor;
        Outcome outcome;
    };
    for (const Case c : {Case{"after-the-other.txt", 300ms, Outcome::Added},
                         Case{"other-outstays.txt", 1500ms, Outcome::KeptPending}}) {
        SCOPED_TRACE(c.document);
        machine.writeRecord(profile, sampleRecord(c.document));
        // Reset in each case so a set left from the case before does not count.
        platform::resetNamedEvent(taken);
        // The test itself holds the build's logger mutex to play the other logger; its thread
        // gives it up after otherHoldsFor.
        auto other = std::make_unique<platform::NamedMutex>(platform::NamedMutex::create(profile.auditLoggerMutex));
        ASSERT_TRUE(other->owned());
        bool takenWhileOtherRan = false;
        std::thread otherLogger([&] {
            const auto until = std::chrono::steady_clock::now() + c.otherHoldsFor;
            while (std::chrono::steady_clock::now() < until) {
                // Checked every 5 ms while the mutex is held, so true means the logger said it
                // took the record before it got the mutex.
                if (platform::namedEventIsSet(taken)) takenWhileOtherRan = true;
                std::this_thread::sleep_for(5ms);
            }
            other->release();
        });
        auditlog::LoggerOptions options = kNoWait;
        // With an 800 ms wait, a 300 ms hold ends in time and the row is added; a 1500 ms hold
        // outlasts it, the row stays pending and anotherLoggerRunning is set.
        options.instanceWait = 800ms;
        const auto result = auditlog::runAuditLogger(profile, options);
        otherLogger.join();
        EXPECT_TRUE(takenWhileOtherRan);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.anotherLoggerRunning, c.outcome == Outcome::KeptPending);
    }
    auto rows = machine.rows(profile);
    ASSERT_TRUE(rows.has_value());
    // Only the first case's row is in the database; the second is still pending.
    EXPECT_EQ(*rows, std::vector<RawRow>{expectedRow(sampleRecord("after-the-other.txt"))});
}

TEST(LoggerCore, PendingRecordsThatCannotBeRevealedStayPending) {
    LoggerMachine machine;
    const BuildProfile& profile = networkProfile();
    machine.setUp(profile);
    const std::string pending = machine.databaseWindowsPath(profile) + ".pending";
    const JobFields earlier = sampleRecord("earlier.pdf");
    auto sealed = auditlog::sealRow(asRow(earlier));
    ASSERT_TRUE(sealed.has_value());
    // A journal line the logger cannot reveal, written ahead of a properly sealed row.
    ASSERT_TRUE(platform::db::appendJournalRecord(pending, "KVXSB1:bm90IGEgcmVhbCBzZWFs"));
    ASSERT_TRUE(platform::db::appendJournalRecord(pending, *sealed));

    const JobFields now = sampleRecord("now.pdf");
    machine.writeRecord(profile, now);
    auto result = auditlog::runAuditLogger(profile, kNoWait);
    EXPECT_EQ(result.outcome, Outcome::Added);
    EXPECT_EQ(result.pendingAdded, 1u);
    // The unreadable line is counted, not added, and does not stop the sealed row behind it from
    // going in.
    EXPECT_EQ(result.pendingUnreadable, 1u);
    auto rows = machine.rows(profile);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(earlier), expectedRow(now)}));
    // Only the unreadable line is left in the journal; the two added records are gone from it.
    EXPECT_EQ(machine.root().readHostFile(pending), "KVXSB1:bm90IGEgcmVhbCBzZWFs\n");
}

TEST(LoggerCore, ADatabaseWithoutTheTableKeepsTheRowPending) {
    LoggerMachine machine;
    const BuildProfile& profile = usbProfile();
    machine.installLogger(profile);
    fs::create_directories(machine.databaseFile(profile).parent_path());
    // The database opens with the right password but has only another table, so the row cannot be
    // written.
    ASSERT_TRUE(rawCreate(machine.databaseFile(profile), kInitialPassword, "CREATE TABLE OTHER (x TEXT)"));
    machine.writeLocator(profile, machine.databaseWindowsPath(profile));
    machine.writeRecord(profile, sampleRecord("x.txt"));

    auto result = auditlog::runAuditLogger(profile, kNoWait);
    EXPECT_EQ(result.outcome, Outcome::KeptPending);
    EXPECT_EQ(result.databaseStatus, Status::NoSuchTable);
    EXPECT_TRUE(fs::exists(machine.pendingFile(profile)));
}

// Without a driver folder there is no database to find: the row waits in the program folder
// and the next run in a known environment adds it.
TEST(LoggerCore, AnUnknownEnvironmentKeepsTheRowInTheProgramFolder) {
    LoggerMachine machine;
    const BuildProfile& profile = usbProfile();
    machine.setUp(profile);
    const JobFields first = sampleRecord("x.txt");
    machine.writeRecord(profile, first);
    // An environment with no printer-driver directory leaves no database to find.
    auto result = auditlog::runAuditLogger(profile, {.environment = "Windows 3.1", .busyTimeoutMs = 0});
    EXPECT_EQ(result.outcome, Outcome::KeptPending);
    EXPECT_EQ(result.reason, "no printer-driver directory for Windows 3.1");
    // keptIn is the drive-letter path; mapped through the machine root it is the program folder's
    // pending file.
    EXPECT_EQ(machine.root().host(result.keptIn), machine.programFolderPendingFile(profile));
    EXPECT_EQ(machine.logResult(profile), "kept in " + result.keptIn + ": " + result.reason);
    auto rows = machine.rows(profile);
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
    // The row went only to the program folder, not to the pending file beside the database.
    EXPECT_FALSE(fs::exists(machine.pendingFile(profile)));
    EXPECT_TRUE(fs::exists(machine.programFolderPendingFile(profile)));

    const JobFields second = sampleRecord("y.txt");
    machine.writeRecord(profile, second);
    result = auditlog::runAuditLogger(profile, {.environment = kLoggerEnvironment, .busyTimeoutMs = 0});
    EXPECT_EQ(result.outcome, Outcome::Added);
    EXPECT_EQ(result.pendingAdded, 1u);
    rows = machine.rows(profile);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<RawRow>{expectedRow(first), expectedRow(second)}));
    // A run in a known environment adds the program folder's row before the new one and then
    // removes that file.
    EXPECT_FALSE(fs::exists(machine.programFolderPendingFile(profile)));
}

}  // namespace
}  // namespace kvx::test
