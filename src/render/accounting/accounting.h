// Job accounting of the render plug-in: what it tells the rest of the system about the job
// it renders, through the build's shared state file in the program folder.
//   page start      [JobInfo] the settings of the page, and [LetterHead] / [WaterMark] while on
//   document start  [PRINT] strDocmentName, on every other document of the process
//   document end    [PRINT] the job record, under the build's record lock; the audit logger
//                   is started to take it in, and the record is blanked and the lock let go
//                   once the logger says it has read it (or has ended, or the wait ran out)
// Every write is a profile write whose result nobody looks at; readers take their defaults.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/build_profile.h"
#include "common/oemdev_layout.h"
#include "platform/com/types.h"
#include "platform/gdi/devmode.h"
#include "platform/process/program_run.h"

namespace kvx::render {

// ---- Page start ----

// Writes [JobInfo] from the job's two device modes and, while they are on, [LetterHead] and
// [WaterMark]. Writes nothing when either device mode is missing.
void SetCurrentPage(const BuildProfile& profile, const platform::DEVMODEW* publicDm, const OEMDEV* settings);

// [JobInfo] values that are not copied as they stand.
int jobInfoPaperType(int paperType);  // 358, 359, 360 -> 1, 2, 3; else 0

// ---- Document start ----

// Records the document name when the process-wide `toggle` says so (it starts set, so the
// first, third, fifth … named document of the process records); each named document flips it.
// Returns the name as stored when it was recorded.
std::optional<std::string> recordDocumentName(const BuildProfile& profile, const platform::WCHAR* documentName,
                                              std::atomic<bool>& toggle);

// The name as stored: code page 936, at most 259 bytes, never ending inside a double-byte
// character. Returned as UTF-8 (the profile layer stores it in code page 936).
std::string storedDocumentName(std::u16string_view name);

// ---- Document end ----

// What the record says about who printed and when; a name is missing when it cannot be had.
struct JobFacts {
    std::optional<std::string> userName;
    std::optional<std::string> computerName;
    std::tm localTime{};
};
JobFacts currentJobFacts();

// "2026年12月16日 12时05分09秒" (UTF-8; code page 936 on disk).
std::string formatPrintTime(const std::tm& time);

// "失败" without a finished page, else "停止" when the job was cancelled ([DRVMSG]
// PrintCancel 1) or aborted (it failed, or did not reach the printer), else "成功".
std::string_view printResult(std::uint16_t pagesFinished, int printCancel, bool aborted = false);

// The audit logger as the Windows path it is started from.
std::string auditLoggerPath(const BuildProfile& profile);

// The wait for the audit logger to take the record in: see JobRecordOptions::wait.
inline platform::ProgramWait loggerWait() {
    platform::ProgramWait wait;
    wait.timeout = std::chrono::milliseconds{60'000};
    return wait;
}

struct JobRecordOptions {
    // Unidrv ended the document as aborted (ED_ABORTDOC).
    bool aborted = false;
    // The name this document recorded at its start: written again with the record.
    std::optional<std::string> documentName;
    // How long the logger is given to take the record in before it is blanked. Generous, and
    // shorter than `recordLockWait`: on a busy machine a logger can take many seconds to start,
    // and the next job must not write over a record that is still waiting for its logger.
    platform::ProgramWait wait = loggerWait();
    // How long a document end waits for another job's record to be taken in before it
    // writes its own all the same.
    std::chrono::milliseconds recordLockWait{90'000};
    // Tests supply their own facts and their own start; empty: the real ones.
    std::function<JobFacts()> facts;
    std::function<platform::ProgramRun(const std::vector<std::string>& argv, const platform::ProgramWait&)> start;
};

enum class JobRecordOutcome {
    NoIdentity,        // no user or computer name: nothing written, no logger started
    LoggerNotStarted,  // the record was written, the logger could not be started twice, then blanked
    LoggerEnded,       // the logger ran to its end before the record was blanked
    LoggerStillRunning // the wait ran out; the record was blanked all the same
};

// The copy count the record gives: the public device mode's, else the private block's copy.
int jobCopies(const platform::DEVMODEW* publicDm, const OEMDEV* settings);

// The job record at document end. `copies` is the public device mode's copy count. The
// record is one step per machine: the build's record lock is held from its write until the
// logger has said it took the record in (or has ended, or the wait ran out); the record is
// blanked before the lock is let go, and the logger is then given the rest of the wait to end.
JobRecordOutcome recordJobAtDocumentEnd(const BuildProfile& profile, std::uint16_t pagesFinished, int copies,
                                        const JobRecordOptions& options = {});

}  // namespace kvx::render
