/*
 * Runs a print job's conversation with the printer over a PortLink and mirrors it in the build's
 * shared state file, which status monitors read and answer through. JobSession::start opens the
 * link and marks the job printing; the caller writes bytes, calls pageEnd after each page and
 * finish after the last, and the destructor clears Printing and msgSending. When the printer
 * reports a job error, stopped raises the prompt, waits for the operator's answer, a cancel, a
 * resume at the printer or the timeout, and turns the answer into a printer command. deviceCommand
 * serves the spooler's device-command queries, hooked in by registerWithSpooler.
 */
#include "spooler_path/language_monitor.h"

#include <thread>

#include "common/shared_state.h"
#include "monitor/reply.h"
#include "monitor/status_table.h"
#include "platform/base/last_error.h"
#include "platform/devices/clock.h"
#include "platform/profile/profile.h"
#include "print/interrupt.h"

namespace kvx::spooler_path {

namespace {

namespace spooler = platform::spooler;
namespace drvmsg = state::drvmsg;
namespace drvspa = state::drvspa;
using Clock = std::chrono::steady_clock;

// The status code of a printer that is still printing; finish keeps waiting while the printer
// reports it.
constexpr int kPrintingCode = 2;
// A printer that cannot be reached for this many status queries in a row is gone.
constexpr int kMaxUnansweredPolls = 3;
// Set as the last error when a device command gets no reply, so the spooler's caller sees the
// query fail.
constexpr std::uint32_t kErrorNotReady = 21;  // the printer did not answer a device command

// Operator answers (msgResult) that cancel the job: "job cancelled", and "cancel while
// the spooler path was still sending".
bool isCancelAnswer(int answer) { return answer == 68 || answer == 4; }

// Codes for which an operator answer of 0 sends RetryCurrentPage? (see commandForAnswer).
bool isRetryCode(int code) {
    return code == 3019 || code == 3078 || (code >= 3080 && code <= 3085) || code == 6379;
}

// The job command that makes the printer act on the operator's answer, "" for none.
std::string_view commandForAnswer(int answer, int code) {
    // Each command needs both the answer and the stopped code to match; any other pair sends
    // nothing and stopped just polls the printer again.
    if (answer == 1 && (code == 2008 || code == 3026)) return "MismatchPageAdd?";
    if (answer == 1 && code == 3076) return "ContinuePrint?";
    if (answer == 8) return "MismatchPageDelete?";
    if (answer == 0 && isRetryCode(code)) return "RetryCurrentPage?";
    return {};
}

// Only the first record of the reply counts; nullopt when the reply parses to no records.
std::optional<int> firstCode(std::string_view reply) {
    monitor::ReplyList list;
    monitor::parseReply(reply, list);
    if (list.count == 0) return std::nullopt;
    return list.entries[0].code;
}

}  // namespace

// Matches the exact language monitor name against the two builds, the USB build first.
const BuildProfile* profileOfMonitor(std::string_view monitorName) {
    for (const BuildProfile* profile : {&usbProfile(), &networkProfile()}) {
        if (profile->languageMonitorName == monitorName) return profile;
    }
    return nullptr;
}

// The monitor name decides first; the product name is the fallback when the driver names another
// or no monitor.
const BuildProfile* profileOfDriver(const spooler::DriverInfo3& driver) {
    if (const BuildProfile* profile = profileOfMonitor(driver.monitorName)) return profile;
    for (const BuildProfile* profile : {&usbProfile(), &networkProfile()}) {
        if (profile->productName == driver.name) return profile;
    }
    return nullptr;
}

// A code is a job error only when the status table classes its row as Error.
bool isJobError(int code) { return monitor::statusRow(code).statusClass == monitor::StatusClass::Error; }

JobSession::JobSession(const BuildProfile& profile, std::uint32_t jobId, const Timings& timings,
                       std::unique_ptr<PortLink> link)
    : profile_(profile), jobId_(jobId), timings_(timings), link_(std::move(link)),
      stateFile_(state::sharedStatePath(profile)) {}

// The link is opened first, so a port that cannot be reached leaves the state file untouched; the
// first status poll then puts the printer's current code into msgCode.
std::unique_ptr<JobSession> JobSession::start(const BuildProfile& profile, const spooler::PortInfo& port,
                                              std::uint32_t jobId, const Timings& timings, std::string* error) {
    auto link = PortLink::open(port, timings, error);
    if (!link) return nullptr;
    std::unique_ptr<JobSession> session(new JobSession(profile, jobId, timings, std::move(link)));
    // A cancel of an earlier job must not count against this one.
    session->writeState(drvmsg::kSection, drvmsg::kPrintCancel, "0");
    session->writeState(drvspa::kSection, drvspa::kPrinting, "1");
    session->writeState(drvmsg::kSection, drvmsg::kMsgSending, "1");
    session->pollStatus();
    return session;
}

// Clears the two flags that start set; PrintCancel is left as the job ended it, for the monitor to
// read.
JobSession::~JobSession() {
    writeState(drvmsg::kSection, drvmsg::kMsgSending, "0");
    writeState(drvspa::kSection, drvspa::kPrinting, "0");
}

void JobSession::writeState(std::string_view section, std::string_view key, std::string_view value) const {
    platform::profile::writeText(stateFile_, section, key, value);
}

int JobSession::readState(std::string_view section, std::string_view key, int fallback) const {
    return platform::profile::readInt(stateFile_, section, key, fallback);
}

// Without a command channel there is no status to ask for. msgCode is rewritten only when the code
// changes, and a failed query keeps lastCode_.
std::optional<int> JobSession::pollStatus() {
    if (!link_->hasCommandChannel()) return std::nullopt;
    auto reply = link_->exchange(std::string(profile_.commandPrefix) + "Status?");
    if (!reply) return std::nullopt;
    auto code = firstCode(*reply);
    if (code && code != lastCode_) writeState(drvmsg::kSection, drvmsg::kMsgCode, std::to_string(*code));
    if (code) lastCode_ = code;
    return code;
}

// An answered query, or a failed one while the link is not unreachable, resets the count; e.g.
// three unreachable polls in a row give true on the third.
bool JobSession::printerGone(std::optional<int> code) {
    unreachablePolls_ = !code && link_->unreachable() ? unreachablePolls_ + 1 : 0;
    return unreachablePolls_ >= kMaxUnansweredPolls;
}

// A stop signal wins without asking the spooler; otherwise a job gone from the queue counts as
// cancelled just like one marked deleting.
bool JobSession::cancelRequested() const {
    if (print::stopRequested() != print::StopReason::None) return true;
    auto job = spooler::findJob(jobId_);
    return !job || (job->status & spooler::JOB_STATUS_DELETING) != 0;
}

// Cancels once, without telling the printer; a later call only returns Cancel.
JobSession::Next JobSession::stop() {
    if (!cancelled_) cancel(false);
    return Next::Cancel;
}

// After the first failed write every write is refused, so error_ keeps the first reason.
bool JobSession::write(std::string_view bytes) {
    if (!error_.empty()) return false;
    return link_->write(bytes, &error_);
}

// The code is remembered so clearRaisedError can tell this job's entry from one written later;
// msgRun "1" raises the operator prompt.
void JobSession::raiseError(int code) {
    raisedError_ = code;
    writeState(drvmsg::kSection, drvmsg::kMsgCode, std::to_string(code));
    writeState(drvmsg::kSection, drvmsg::kMsgRun, "1");
}

void JobSession::clearRaisedError() {
    // Every status monitor shows a job error left in msgCode; once the job is gone it would
    // name a job that no longer exists. A code someone wrote since is theirs and stays.
    if (raisedError_ != 0 && readState(drvmsg::kSection, drvmsg::kMsgCode, 0) == raisedError_) {
        writeState(drvmsg::kSection, drvmsg::kMsgCode, "0");
    }
    // Reset in every case, so a second call does nothing.
    raisedError_ = 0;
}

// The first reason wins when failures follow each other, and this job's prompt is taken out of
// msgCode.
JobSession::Next JobSession::fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
    clearRaisedError();
    return Next::Fail;
}

// CancelJob? goes to the printer only when asked, i.e. when it holds the job at a stop; its reply
// is ignored.
JobSession::Next JobSession::cancel(bool tellPrinter) {
    if (tellPrinter) link_->exchange(std::string(profile_.commandPrefix) + "CancelJob?");
    cancelled_ = true;
    writeState(drvmsg::kSection, drvmsg::kPrintCancel, "1");
    clearRaisedError();
    return Next::Cancel;
}

// A failed write ends the job before the queue is looked at, and a cancel before the printer is
// asked; a job error then blocks here in stopped until it is resolved.
JobSession::Next JobSession::pageEnd() {
    if (!error_.empty()) return Next::Fail;
    if (cancelRequested()) return cancel(false);
    auto code = pollStatus();
    if (code && isJobError(*code)) return stopped(*code);
    return Next::GoOn;
}

// The job stays marked user-intervention in the queue for the whole wait; every exit goes through
// resolved, which takes that flag off again, including the fail exits where its Next is discarded.
JobSession::Next JobSession::stopped(int code) {
    spooler::updateJob(jobId_, spooler::JOB_STATUS_USER_INTERVENTION, 0, std::nullopt, std::nullopt,
                       "the printer stopped with status " + std::to_string(code));
    raiseError(code);
    // One deadline bounds the whole wait, re-asked prompts included: e.g. an operatorWait of 60000
    // ms allows a minute overall, however many answers come in.
    const auto deadline = Clock::now() + timings_.operatorWait;
    auto nextPoll = Clock::now() + timings_.statusPoll;
    auto resolved = [&](Next next) {
        spooler::updateJob(jobId_, 0, spooler::JOB_STATUS_USER_INTERVENTION, std::nullopt, std::nullopt, "");
        return next;
    };
    // Each round sleeps answerPoll, then checks in order a cancel, an answer from the monitor,
    // and, once statusPoll has passed, the printer itself.
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(timings_.answerPoll);
        // The prompt comes down first, and the printer is told to cancel since it holds the job at
        // the stop.
        if (cancelRequested()) {
            writeState(drvmsg::kSection, drvmsg::kMsgRun, "0");
            return resolved(cancel(true));
        }
        // A missing msgRun is no answer: only the monitor's "0" is one.
        if (readState(drvmsg::kSection, drvmsg::kMsgRun, 1) == 0) {
            // A missing msgResult reads as 0, which for a retry code sends RetryCurrentPage?.
            const int answer = readState(drvmsg::kSection, drvmsg::kMsgResult, 0);
            auto now = pollStatus();
            // The answer is acted on at the printer only while it still shows the same code; a
            // printer that moved on gets neither CancelJob? nor a command.
            const bool stillStopped = now && *now == code;
            if (isCancelAnswer(answer)) return resolved(cancel(stillStopped));
            if (stillStopped) {
                auto command = commandForAnswer(answer, code);
                if (!command.empty()) link_->exchange(std::string(profile_.commandPrefix) + std::string(command));
                now = pollStatus();
            }
            // A new job error, or the same one still standing, raises a fresh prompt and the loop
            // waits again under the same deadline; the queue comment is updated while the
            // intervention flag stays set.
            if (now && isJobError(*now)) {
                // The printer is still (or again) stopped: ask the operator once more.
                spooler::updateJob(jobId_, 0, 0, std::nullopt, std::nullopt,
                                   "the printer stopped with status " + std::to_string(*now));
                code = *now;
                raiseError(code);
                continue;
            }
            // Also reached when the poll got no answer: no known error counts as resolved.
            return resolved(Next::GoOn);
        }
        if (Clock::now() >= nextPoll) {
            nextPoll = Clock::now() + timings_.statusPoll;
            auto now = pollStatus();
            // msgRun is cleared so no prompt outlives the failed job.
            if (printerGone(now)) {
                writeState(drvmsg::kSection, drvmsg::kMsgRun, "0");
                resolved(Next::Fail);
                return fail("the printer went away while the job waited for an answer to status " + std::to_string(code));
            }
            if (now && !isJobError(*now)) {
                // Resumed at the printer itself: the prompt is over.
                writeState(drvmsg::kSection, drvmsg::kMsgRun, "0");
                return resolved(Next::GoOn);
            }
        }
    }
    // Timed out: the prompt comes down, the printer is told to cancel, and the message gives the
    // wait in whole seconds, e.g. 60000 ms as "60 s".
    writeState(drvmsg::kSection, drvmsg::kMsgRun, "0");
    link_->exchange(std::string(profile_.commandPrefix) + "CancelJob?");
    resolved(Next::Fail);
    return fail("the printer stopped with status " + std::to_string(code) + " and nobody answered within " +
                std::to_string(timings_.operatorWait.count() / 1000) + " s");
}

// A failed write ends finish at once. Otherwise the link is given the job's end with a status
// query, and the loop runs until jobEnd passes, asking each round whether that end was answered.
JobSession::Next JobSession::finish() {
    if (!error_.empty()) return Next::Fail;
    link_->markJobEnd(std::string(profile_.commandPrefix) + "Status?");
    const auto deadline = Clock::now() + timings_.jobEnd;
    bool told = false;
    bool taken = false;
    while (Clock::now() < deadline) {
        auto answered = link_->jobEndAnswered();
        if (link_->lost()) return fail("the printer closed the connection before it had taken the whole job");
        // Taken whole. The printer's word that it no longer prints is waited for as long as the
        // job's end may take, so that it is the last status the monitor shows for the job; a
        // printer still printing then has the job all the same.
        if (answered && *answered) {
            // Once taken, a timeout later on still counts as success.
            taken = true;
            auto code = pollStatus();
            // A printer that stops answering or reports anything but printing ends the wait; the
            // result then depends only on whether the job was cancelled on the way.
            if (!code || *code != kPrintingCode) return cancelled_ ? Next::Cancel : Next::GoOn;
            std::this_thread::sleep_for(std::min(timings_.statusPoll, Millis{100}));
            continue;
        }
        // Not taken yet: a job error goes to stopped; after a cancelled prompt the loop goes on
        // waiting for the printer to take the job, except on a link without a command channel.
        auto code = pollStatus();
        if (printerGone(code)) return fail("the printer went away before it had taken the whole job");
        if (code && isJobError(*code)) {
            auto next = stopped(*code);
            if (next == Next::Fail) return next;
            if (next == Next::Cancel && !link_->hasCommandChannel()) return next;
        } else if (!answered && code && *code != kPrintingCode) {
            return cancelled_ ? Next::Cancel : Next::GoOn;  // the printer is no longer printing
        } else if (!code && !link_->hasCommandChannel()) {
            return Next::GoOn;
        }
        // A cancel seen during the wait is sent to the printer once; told keeps it from being
        // repeated on later rounds.
        if (!told && !cancelled_ && cancelRequested()) {
            told = true;
            cancel(true);
            // A stop signal does not wait for the printer: the job's bytes are all there.
            if (print::stopRequested() != print::StopReason::None) return Next::Cancel;
        }
        // Sleeps at most 100 ms per round, less when statusPoll is shorter.
        std::this_thread::sleep_for(std::min(timings_.statusPoll, Millis{100}));
    }
    if (taken) return cancelled_ ? Next::Cancel : Next::GoOn;
    // Reached only when the printer never took the job; the wait is given in whole seconds.
    return fail("the printer did not finish the job within " + std::to_string(timings_.jobEnd.count() / 1000) + " s");
}

// Opens its own link, apart from any job session. A link that cannot be opened and a query without
// reply both give nullopt with kErrorNotReady as the last error; msgSending is reset either way.
std::optional<std::uint32_t> deviceCommand(const BuildProfile& profile, const spooler::PortInfo& port,
                                           std::string_view command, const Timings& timings) {
    std::string error;
    auto link = PortLink::open(port, timings, &error, false);
    const std::string stateFile = state::sharedStatePath(profile);
    // Whoever asked may hold msgSending already (the settings UI does); it is set here only
    // when it was clear, and cleared only when set here.
    const bool setHere = platform::profile::readInt(stateFile, drvmsg::kSection, drvmsg::kMsgSending, 0) == 0;
    if (setHere) platform::profile::writeText(stateFile, drvmsg::kSection, drvmsg::kMsgSending, "1");
    std::optional<std::string> reply;
    if (link) reply = link->exchange(command);
    if (setHere) platform::profile::writeText(stateFile, drvmsg::kSection, drvmsg::kMsgSending, "0");
    if (!reply) {
        platform::setLastError(kErrorNotReady);
        return std::nullopt;
    }
    auto code = firstCode(*reply);
    // E.g. a first record with code 1500 is returned as 1500; a code of 7, or a reply without
    // records, puts the whole reply into msgData and returns kReplyInMsgData.
    if (code && (*code == 20 || *code == 21 || *code >= 1000)) return static_cast<std::uint32_t>(*code);
    platform::profile::writeText(stateFile, drvmsg::kSection, drvmsg::kMsgData, *reply);
    return static_cast<std::uint32_t>(drvmsg::kReplyInMsgData);
}

// Both builds register the same handler, which copies timings; each call finds its build by the
// monitor's name, and a monitor of another driver gets nullopt.
void registerWithSpooler(const Timings& timings) {
    for (const BuildProfile* profile : {&usbProfile(), &networkProfile()}) {
        spooler::registerLanguageMonitor(
            profile->languageMonitorFile,
            [timings](const spooler::DeviceCommandContext& context, std::string_view command)
                -> std::optional<std::uint32_t> {
                const BuildProfile* owner = profileOfMonitor(context.monitor.name);
                if (owner == nullptr) return std::nullopt;
                return deviceCommand(*owner, context.port, command, timings);
            });
    }
}

}  // namespace kvx::spooler_path
