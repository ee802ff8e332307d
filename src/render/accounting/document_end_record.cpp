// [PRINT] at document end: the job record, the audit logger that takes it in, the blanking.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/shared_state.h"
#include "platform/base/sysinfo.h"
#include "platform/fs/paths.h"
#include "platform/process/named_event.h"
#include "platform/process/named_mutex.h"
#include "platform/profile/profile.h"
#include "render/accounting/accounting.h"
#include "render/render_trace.h"

namespace kvx::render {
namespace {

namespace pr = state::print;

// User and computer names are taken as the platform gives them, up to 260 bytes.
constexpr std::size_t kNameBytes = 260;

std::optional<std::string> present(std::string name) {
    if (name.empty()) return std::nullopt;
    if (name.size() > kNameBytes) name.resize(kNameBytes);
    return name;
}

platform::ProgramRun startLogger(const JobRecordOptions& options, const std::vector<std::string>& argv,
                                 const platform::ProgramWait& wait) {
    if (options.start) return options.start(argv, wait);
    return platform::runProgramAndWait(argv, wait);
}

}  // namespace

JobFacts currentJobFacts() {
    JobFacts facts;
    facts.localTime = platform::localTimeNow();
    facts.computerName = present(platform::computerName());
    facts.userName = present(platform::userName());
    return facts;
}

std::string formatPrintTime(const std::tm& t) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d年%02d月%02d日 %02d时%02d分%02d秒", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string_view printResult(std::uint16_t pagesFinished, int printCancel, bool aborted) {
    if (pagesFinished == 0) return pr::kResultFailed;
    if (printCancel == 1 || aborted) return pr::kResultStopped;
    return pr::kResultSuccess;
}

int jobCopies(const platform::DEVMODEW* publicDm, const OEMDEV* settings) {
    if (publicDm != nullptr) return publicDm->dmCopies;
    if (settings != nullptr) return settings->Copies;
    return 1;
}

std::string auditLoggerPath(const BuildProfile& profile) {
    return platform::joinWindowsPath(state::programFolder(), profile.auditLoggerFile);
}

JobRecordOutcome recordJobAtDocumentEnd(const BuildProfile& profile, std::uint16_t pagesFinished, int copies,
                                        const JobRecordOptions& options) {
    const JobFacts facts = options.facts ? options.facts() : currentJobFacts();
    if (!facts.userName || !facts.computerName) {
        kTrace.error("EndDoc: no user or computer name, the job is not recorded\r\n");
        return JobRecordOutcome::NoIdentity;
    }
    // Another job's record may stand in [PRINT] until its logger has taken it in.
    platform::NamedMutex recordLock = platform::NamedMutex::wait(pr::recordLockName(profile), options.recordLockWait);
    if (recordLock.alreadyExisted()) kTrace.error("EndDoc: the job record is still another job's, written all the same\r\n");

    const std::string file = state::sharedStatePath(profile);
    auto put = [&](std::string_view key, std::string_view value) {
        platform::profile::writeText(file, pr::kSection, key, value);
    };
    // The record's values go in one replacement of the file each time: a large state file is
    // read and written once, not once a value.
    std::vector<std::pair<std::string, std::string>> record;
    if (options.documentName) record.emplace_back(pr::kDocumentName, *options.documentName);
    record.emplace_back(pr::kUserName, *facts.userName);
    record.emplace_back(pr::kComputerName, *facts.computerName);
    record.emplace_back(pr::kPrintTime, formatPrintTime(facts.localTime));
    record.emplace_back(pr::kPageNum, std::to_string(pagesFinished));
    record.emplace_back(pr::kCopies, std::to_string(copies));
    platform::profile::writeTexts(file, pr::kSection, record);
    const int cancel = platform::profile::readInt(file, state::drvmsg::kSection, state::drvmsg::kPrintCancel,
                                                  state::drvmsg::kPrintCancelDefault);
    put(pr::kPrintResult, printResult(pagesFinished, cancel, options.aborted));

    bool blanked = false;
    auto blankAndLetGo = [&] {
        if (blanked) return;
        blanked = true;
        std::vector<std::pair<std::string, std::string>> blanks;
        for (std::string_view key : {pr::kUserName, pr::kComputerName, pr::kPrintTime, pr::kPageNum, pr::kCopies,
                                     pr::kPrintResult}) {
            blanks.emplace_back(key, pr::kBlank);
        }
        platform::profile::writeTexts(file, pr::kSection, blanks);
        recordLock.release();
    };

    // The logger reads the record while it starts and then sets the taken event; the record
    // stays until then, or until the logger has ended or the wait has run out. A start that
    // fails is tried once more at once.
    const std::string taken = pr::recordTakenEventName(profile);
    platform::resetNamedEvent(taken);
    platform::ProgramWait wait = options.wait;
    wait.handedOver = [&taken] { return platform::namedEventIsSet(taken); };
    wait.onHandedOver = blankAndLetGo;
    const std::vector<std::string> argv{platform::hostPath(auditLoggerPath(profile)).string()};
    platform::ProgramRun run = startLogger(options, argv, wait);
    if (!run.started) run = startLogger(options, argv, wait);
    JobRecordOutcome outcome = JobRecordOutcome::LoggerEnded;
    if (!run.started) {
        kTrace.error("EndDoc: the audit logger cannot be started (%s); the job's row is lost\r\n", run.error.c_str());
        // No logger says what became of this row: the record does, in its place.
        put(pr::kLogResult, "lost: the audit logger " + auditLoggerPath(profile) + " cannot be started (" + run.error + ")");
        outcome = JobRecordOutcome::LoggerNotStarted;
    } else if (run.timedOut) {
        kTrace.error("EndDoc: the audit logger has not ended in time; the record is blanked\r\n");
        outcome = JobRecordOutcome::LoggerStillRunning;
    }
    blankAndLetGo();
    return outcome;
}

}  // namespace kvx::render
