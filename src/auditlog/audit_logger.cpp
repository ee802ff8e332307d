#include "auditlog/audit_logger.h"

#include <optional>
#include <vector>

#include "auditlog/pending_row.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "platform/base/trace.h"
#include "platform/db/journal.h"
#include "platform/fs/paths.h"
#include "platform/process/named_event.h"
#include "platform/process/named_mutex.h"
#include "platform/profile/profile.h"

namespace kvx::auditlog {

namespace {

// The logger has no window and no user to tell: what became of a row goes to the trace and
// to the record.
constexpr platform::Tracer kTrace("AUDITLOG:  ");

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

// A pending file taken for adding: the rows it reveals, and the records it cannot reveal,
// which stay.
struct PendingTake {
    JournalTake take;
    std::vector<Row> rows;
    std::vector<std::string> unreadable;
};

PendingTake takePending(const std::string& path) {
    PendingTake pending{JournalTake::open(path), {}, {}};
    for (const std::string& line : pending.take.records()) {
        if (auto row = openSealedRow(line)) {
            pending.rows.push_back(std::move(*row));
        } else {
            pending.unreadable.push_back(line);
        }
    }
    return pending;
}

// Adds the pending rows (beside the database first, then those of the program folder, the
// newer ones) and then `row` in one transaction, and clears the pending rows that went in.
// Rows that cannot be revealed stay pending. The pending files stay locked until the outcome
// is settled, so a logger appending meanwhile waits and its row is kept.
Status addWithPending(Database& db, const std::string& besidePath, const std::string& programFolderPath,
                      const Row& row, LoggerResult& result) {
    PendingTake beside = takePending(besidePath);
    // A database kept in the program folder itself has one pending file, taken once (a second
    // lock on it would wait for the first).
    const bool onePlace = platform::hostPath(besidePath) == platform::hostPath(programFolderPath);
    PendingTake inProgramFolder = takePending(onePlace ? std::string() : programFolderPath);

    if (Status s = db.begin(); s != Status::Ok) return s;
    platform::db::Recordset records = db.openTable(kTable);
    Status status = records.status();
    for (const PendingTake* pending : {&beside, &inProgramFolder}) {
        for (std::size_t i = 0; status == Status::Ok && i < pending->rows.size(); ++i) {
            status = addRow(records, pending->rows[i]);
        }
    }
    if (status == Status::Ok) status = addRow(records, row);
    records.close();
    if (status != Status::Ok) {
        db.rollback();
        return status;
    }
    if (Status s = db.commit(); s != Status::Ok) return s;

    // A failure to clear leaves the added rows pending: the next run would add them again,
    // which is better than losing a row of the log.
    beside.take.finish(beside.unreadable);
    inProgramFolder.take.finish(inProgramFolder.unreadable);
    result.pendingAdded = beside.rows.size() + inProgramFolder.rows.size();
    result.pendingUnreadable = beside.unreadable.size() + inProgramFolder.unreadable.size();
    return Status::Ok;
}

bool holdsRecords(const std::string& windowsPath) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(platform::hostPath(windowsPath), ec);
    return !ec && size > 0;
}

// Keeps `row` pending, with `reason` for the trace and the record: beside the database when
// there is one and its folder takes the row, else in the program folder. Once rows wait in
// the program folder the row goes there too, behind them, so the rows keep their order.
void keepPending(const BuildProfile& profile, const std::string& databasePath, const Row& row, std::string reason,
                 LoggerResult& result) {
    result.reason = std::move(reason);
    const std::string programFolderPath = programFolderPendingPath(profile);
    auto sealed = sealRow(row);
    if (!sealed) {
        result.outcome = Outcome::Lost;
        result.reason += "; the row cannot be sealed with the machine key";
        return;
    }
    if (!databasePath.empty() && !holdsRecords(programFolderPath)) {
        const std::string beside = pendingPathFor(databasePath);
        if (platform::db::appendJournalRecord(beside, *sealed)) {
            result.outcome = Outcome::KeptPending;
            result.keptIn = beside;
            return;
        }
        result.reason += "; " + beside + " cannot be written";
    }
    if (platform::db::appendJournalRecord(programFolderPath, *sealed)) {
        result.outcome = Outcome::KeptPending;
        result.keptIn = programFolderPath;
        return;
    }
    result.outcome = Outcome::Lost;
    result.reason += "; " + programFolderPath + " cannot be written";
}

void addOrKeep(const BuildProfile& profile, const LoggerOptions& options, const Row& row, LoggerResult& result) {
    const std::string driverDirectory = platform::printerDriverDirectory(options.environment);
    if (driverDirectory.empty()) {
        result.databaseStatus = Status::NotFound;
        keepPending(profile, "", row, "no printer-driver directory for " + options.environment, result);
        return;
    }
    const std::string locator = state::driverSharedStatePath(profile, options.environment);
    const std::string databasePath =
        platform::profile::readText(locator, state::fax::kSection, state::fax::kPrintLog, "",
                                    state::fax::kPrintLogCapacity);
    if (databasePath.empty()) {
        result.databaseStatus = Status::NotFound;
        keepPending(profile, "", row, "no database path in " + locator + " [Fax] PrintLog", result);
        return;
    }

    if (result.anotherLoggerRunning) {
        keepPending(profile, databasePath, row, "another audit logger of the build is still at work", result);
        return;
    }

    const std::optional<std::string> password = state::databasePassword(profile, options.environment, loadSettings());
    if (!password) {
        result.databaseStatus = Status::WrongPassword;
        keepPending(profile, databasePath, row, "the database password cannot be revealed", result);
        return;
    }

    Database db = Database::open(databasePath, *password, {.busyTimeoutMs = options.busyTimeoutMs});
    const bool opened = db.isOpen();
    result.databaseStatus = db.status();
    if (opened) {
        result.databaseStatus =
            addWithPending(db, pendingPathFor(databasePath), programFolderPendingPath(profile), row, result);
    }
    db.close();

    if (result.databaseStatus == Status::Ok) {
        result.outcome = Outcome::Added;
        return;
    }
    keepPending(profile, databasePath, row,
                "the database " + databasePath + " cannot be " + (opened ? "written" : "opened") +
                    " (" + platform::db::statusName(result.databaseStatus) + ")",
                result);
}

}  // namespace

std::string describeOutcome(const LoggerResult& result) {
    switch (result.outcome) {
        case Outcome::Added:
            return result.pendingAdded == 0 ? "added"
                                            : "added, after " + std::to_string(result.pendingAdded) + " pending row" +
                                                  (result.pendingAdded == 1 ? "" : "s");
        case Outcome::KeptPending: return "kept in " + result.keptIn + ": " + result.reason;
        case Outcome::Lost: return "lost: " + result.reason;
    }
    return "lost: " + result.reason;
}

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

    addOrKeep(profile, options, row, result);

    // Said while the mutex is still held, so the next logger's word comes after this one's.
    const std::string said = describeOutcome(result);
    if (result.outcome == Outcome::Added) {
        kTrace.verbose("the job's row was %s\r\n", said.c_str());
    } else {
        kTrace.error("the job's row was %s\r\n", said.c_str());
    }
    platform::profile::writeText(state::sharedStatePath(profile), state::print::kSection, state::print::kLogResult,
                                 said);
    return result;
}

}  // namespace kvx::auditlog
