#include "auditlog/audit_logger.h"

#include <optional>
#include <vector>

#include "auditlog/pending_row.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "platform/db/journal.h"
#include "platform/fs/paths.h"
#include "platform/process/named_event.h"
#include "platform/process/named_mutex.h"
#include "platform/profile/profile.h"

namespace kvx::auditlog {

namespace {

using platform::db::Database;
using platform::db::JournalTake;
using platform::db::Status;

Status addRow(platform::db::Recordset& records, const Row& row) {
    records.addNew();
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (Status s = records.setField(kColumns[i], row[i]); s != Status::Ok) return s;
    }
    return records.update();
}

// Adds the pending rows and then `row` in one transaction, and clears the pending rows
// that went in. Rows that cannot be revealed stay pending. The pending file stays locked
// until the outcome is settled, so a logger appending meanwhile waits and its row is kept.
Status addWithPending(Database& db, const std::string& pendingPath, const Row& row, LoggerResult& result) {
    JournalTake take = JournalTake::open(pendingPath);
    std::vector<Row> earlier;
    std::vector<std::string> unreadable;
    for (const std::string& line : take.records()) {
        if (auto pending = openSealedRow(line)) {
            earlier.push_back(std::move(*pending));
        } else {
            unreadable.push_back(line);
        }
    }

    if (Status s = db.begin(); s != Status::Ok) return s;
    platform::db::Recordset records = db.openTable(kTable);
    Status status = records.status();
    for (std::size_t i = 0; status == Status::Ok && i < earlier.size(); ++i) status = addRow(records, earlier[i]);
    if (status == Status::Ok) status = addRow(records, row);
    records.close();
    if (status != Status::Ok) {
        db.rollback();
        return status;
    }
    if (Status s = db.commit(); s != Status::Ok) return s;

    // A failure to clear leaves the added rows pending: the next run would add them again,
    // which is better than losing a row of the log.
    take.finish(unreadable);
    result.pendingAdded = earlier.size();
    result.pendingUnreadable = unreadable.size();
    return Status::Ok;
}

Outcome keepPending(const std::string& databasePath, const Row& row) {
    if (databasePath.empty()) return Outcome::Lost;
    auto sealed = sealRow(row);
    if (!sealed) return Outcome::Lost;
    return platform::db::appendJournalRecord(pendingPathFor(databasePath), *sealed) ? Outcome::KeptPending
                                                                                    : Outcome::Lost;
}

}  // namespace

LoggerResult runAuditLogger(const BuildProfile& profile, const LoggerOptions& options) {
    LoggerResult result;
    // The record is taken in first and the plug-in told so: it holds the record (and every
    // other job's document end) until then.
    const Row row = readJobRecord(profile);
    platform::setNamedEvent(state::print::recordTakenEventName(profile));

    // Only one logger per build adds rows. One that finds another at work waits a while for
    // it (the other is adding the previous job's row), and if it is still there keeps its
    // row pending instead of giving it up, leaving the database to the first. A mutex that
    // cannot be made at all is no sign of another logger: the run goes on as the only one.
    platform::NamedMutex mutex = platform::NamedMutex::wait(profile.auditLoggerMutex, options.instanceWait);
    result.anotherLoggerRunning = mutex.alreadyExisted();

    if (platform::printerDriverDirectory(options.environment).empty()) {
        result.databaseStatus = Status::NotFound;
        result.outcome = Outcome::Lost;
        return result;
    }
    const std::string locator = state::driverSharedStatePath(profile, options.environment);
    const std::string databasePath =
        platform::profile::readText(locator, state::fax::kSection, state::fax::kPrintLog, "",
                                    state::fax::kPrintLogCapacity);
    if (databasePath.empty()) {
        result.databaseStatus = Status::NotFound;
        result.outcome = Outcome::Lost;
        return result;
    }

    if (result.anotherLoggerRunning) {
        result.outcome = keepPending(databasePath, row);
        return result;
    }

    const std::optional<std::string> password = state::databasePassword(profile, options.environment, loadSettings());
    if (!password) {
        result.databaseStatus = Status::WrongPassword;
        result.outcome = keepPending(databasePath, row);
        return result;
    }

    Database db = Database::open(databasePath, *password, {.busyTimeoutMs = options.busyTimeoutMs});
    result.databaseStatus = db.status();
    if (db.isOpen()) result.databaseStatus = addWithPending(db, pendingPathFor(databasePath), row, result);
    db.close();

    result.outcome = result.databaseStatus == Status::Ok ? Outcome::Added : keepPending(databasePath, row);
    return result;
}

}  // namespace kvx::auditlog
