// The print audit logger: adds the job record the render plug-in left in [PRINT] as one row
// of the table PRINTDOC in the build's encrypted audit database.
//
// A row that cannot be added when the logger runs is never dropped without a trace. It is
// kept, encrypted under the machine key, in a pending file: beside the database when that
// folder takes it (another logger holds the build's mutex, the database is locked, has
// another password or cannot be opened), else in the program folder, where the build's
// shared state lives (no database path can be read, the database folder is missing, full or
// cannot be written). Once rows wait in the program folder, later pending rows go there too,
// so the two files always hold the older rows beside the database and the newer ones in the
// program folder. Every later run that opens the database adds the rows beside it, then
// those of the program folder, then its own row, in one transaction, and then clears them.
// What became of the row is traced and written to [PRINT] LogResult.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/build_profile.h"
#include "platform/db/database.h"
#include "platform/fs/paths.h"

namespace kvx::auditlog {

inline constexpr std::string_view kTable = "PRINTDOC";

// The columns of PRINTDOC, in the order a row fills them.
inline constexpr std::size_t kColumnCount = 7;
inline constexpr std::array<std::string_view, kColumnCount> kColumns{
    "用户名", "计算机名", "文件名", "打印时间", "打印页数", "打印份数", "打印结果",
};

// One row as text, in column order: user, computer, document, time, pages ("%d"),
// copies ("%d"), result.
using Row = std::array<std::string, kColumnCount>;

// The job record of [PRINT] in the build's shared state file (program folder). Missing
// keys give empty texts and "0" counts.
Row readJobRecord(const BuildProfile& profile);

// The pending file of a database: its path with ".pending" added.
std::string pendingPathFor(std::string_view databasePath);

// The build's pending file in the program folder: the database file's name with ".pending"
// added ("C:\Program Files (x86)\VARQ\KVX520DL\DOZ520UZ_ODa.MDB.pending" in the USB build).
std::string programFolderPendingPath(const BuildProfile& profile);

struct LoggerOptions {
    // The logger is a 32-bit program: its printer-driver directory is that environment's.
    std::string environment = platform::kEnvironmentX86;
    int busyTimeoutMs = 2000;
    // How long to wait for another logger of the build to finish before keeping the row
    // pending.
    std::chrono::milliseconds instanceWait{5000};
};

enum class Outcome {
    Added,        // this run's row (and any pending rows) are in the database
    KeptPending,  // this run's row waits in a pending file (`keptIn`)
    Lost,         // neither pending file could be written: nothing kept (`reason` says why)
};

struct LoggerResult {
    Outcome outcome = Outcome::Lost;
    platform::db::Status databaseStatus = platform::db::Status::Ok;
    bool anotherLoggerRunning = false;
    std::size_t pendingAdded = 0;      // earlier rows added by this run
    std::size_t pendingUnreadable = 0; // pending records that could not be revealed (kept)
    std::string keptIn;                // the pending file holding this run's row (Windows path)
    std::string reason;                // why the row was not added (empty when it was)
};

// The text of [PRINT] LogResult for a run's result.
std::string describeOutcome(const LoggerResult& result);

// One run of the logger for a build, in the current machine root.
LoggerResult runAuditLogger(const BuildProfile& profile, const LoggerOptions& options = {});

// The program: picks the machine root ("--root DIR"), ignores every other argument, runs
// once, traces what became of the row and writes it to [PRINT] LogResult, and returns 0 in
// every case.
int auditLoggerMain(const BuildProfile& profile, int argc, char** argv);

// Makes an empty audit database (the table with its seven text columns) at `file`, keyed
// with `password`. The file appears complete or not at all; an existing file is refused.
platform::db::Status createAuditDatabase(const std::filesystem::path& file, std::string_view password);

}  // namespace kvx::auditlog
