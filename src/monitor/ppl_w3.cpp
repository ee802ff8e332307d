/*
 * Speaks the monitor's query protocol. It builds commands with keyword(), sends them over the
 * DeviceLink, and stores the replies in the shared state file through parameter_replies. Most
 * exchanges go through exchangeChecked. There a failed exchange or a hard error gives 0, and a
 * hard error also marks the link lost. refreshSequence reads the version and then five parameter
 * queries, stopping at the first failure. initialisationSequence announces the host, refreshes,
 * and waits once for any status answer. Mailbox commands are retried up to three times, and the
 * general-error box appears after the last refusal.
 */
#include "monitor/ppl_w3.h"

#include "common/shared_state.h"
#include "monitor/keywords.h"
#include "monitor/parameter_replies.h"
#include "monitor/status_table.h"
#include "platform/profile/profile.h"
#include "platform/spooler/jobs_queue.h"

namespace kvx::monitor {

namespace {

constexpr int kQueryAttempts = 3;
constexpr int kAnnounceWriteTries = 3;
constexpr int kMailboxSends = 3;
// The pause after a busy status reply before the next query.
constexpr platform::Millis kBusyWait{1000};
constexpr std::string_view kHostSystem = "Windows98";
constexpr int kStatusCancelling = 4;

constexpr std::string_view kGeneralErrorKey = "V_GENERAL_ERROR";
constexpr std::string_view kGeneralErrorCaption = "ERROR!";
constexpr std::string_view kGeneralErrorText = "Flash Writing Error";
constexpr std::size_t kMessageCapacity = 256;

// refreshSequence sends these in this order and stops at the first that fails.
constexpr int kParameterQueries[] = {kw::kFeatures, kw::kSerFeatures, kw::kCsicValues, kw::kOpcValues, kw::kUsbInfo};

}  // namespace

// Only the first local printer whose driver name matches is looked at. Within it, only the first
// job with the printing bit set is cancelled. A failed job listing gives false.
bool SpoolerJobCanceller::cancelPrintingJob(std::string_view driverName) {
    namespace spooler = platform::spooler;
    for (const auto& printer : spooler::enumLocalPrinters()) {
        if (printer.driverName != driverName) continue;
        auto jobs = spooler::enumJobs(printer.printerName);
        if (!jobs) return false;
        for (const auto& job : *jobs) {
            if (job.status & spooler::JOB_STATUS_PRINTING) return spooler::cancelJob(printer.printerName, job.jobId);
        }
        return false;
    }
    return false;
}

CPPL_W3::CPPL_W3(const BuildProfile& profile, DeviceLink& link, ProtocolFiles files, platform::Clock& clock,
                 platform::ui::MessageBoxFn messageBox, PrintingJobCanceller& canceller)
    : profile_(profile),
      link_(link),
      files_(std::move(files)),
      clock_(clock),
      messageBox_(std::move(messageBox)),
      canceller_(canceller) {}

// Marking the link lost makes later exchanges fail until the link's next lookup.
int CPPL_W3::exchangeChecked(std::string_view command, int attempts) {
    if (link_.exchange(command, attempts) == 0) return 0;
    if (hasHardError(link_.replies())) {
        link_.markLost();
        return 0;
    }
    return 1;
}

int CPPL_W3::announceHost() {
    // For example, with prefix "NET." this posts "NET.OSVersion=Windows98;". No reply is read.
    std::string command = keyword(profile_, kw::kOSVersion) + "=" + std::string(kHostSystem) + ";";
    return link_.post(command, kAnnounceWriteTries);
}

int CPPL_W3::readVersion() {
    if (exchangeChecked(keyword(profile_, kw::kVersion), kQueryAttempts) == 0) return 0;
    const ReplyList& reply = link_.replies();
    // Only the first record is stored. An empty reply still counts as success.
    if (reply.count > 0) storeVersionRecord(files_.sharedState, reply.entries[0]);
    return 1;
}

void CPPL_W3::storeParameters() {
    // Copied: draining the pipe must not disturb the records still to be stored.
    ReplyList reply = link_.replies();
    for (const auto& entry : reply) {
        auto stored = storeParameterRecord(files_.sharedState, entry);
        if (!stored) {
            // Each record that is not a parameter record drains the pipe once; the stored records
            // continue from the copy.
            link_.drainPending();
            continue;
        }
        // A figure changes only when a record carries it, so the previous value, or -1, stays
        // otherwise.
        if (stored->tonerFigure) tonerFigure_ = *stored->tonerFigure;
        if (stored->drumFigure) drumFigure_ = *stored->drumFigure;
    }
}

int CPPL_W3::readParameters(int keywordIndex) {
    if (exchangeChecked(keyword(profile_, keywordIndex), kQueryAttempts) == 0) return 0;
    storeParameters();
    return 1;
}

bool CPPL_W3::cancelPrintingJob() { return canceller_.cancelPrintingJob(profile_.productName); }

int CPPL_W3::pollStatus() {
    // A single attempt, unlike the three used for queries.
    if (exchangeChecked(keyword(profile_, kw::kStatus), 1) == 0) return 0;
    ReplyList reply = link_.replies();
    for (const auto& entry : reply) {
        // Each record with code 4 triggers a spooler cancel. The result is 1 whatever the cancel
        // returns.
        if (entry.code == kStatusCancelling) cancelPrintingJob();
    }
    return 1;
}

// Only failed or empty answers use up a cycle. A busy reply waits one second and asks again
// without using one. The wait therefore ends when the printer is free (or any answer arrives with
// acceptAny), when the cancel check fires, when the link disconnects, or when the cycles run out.
int CPPL_W3::waitForPrinter(int cycles, bool acceptAny) {
    const std::string status = keyword(profile_, kw::kStatus);
    while (cycles > 0) {
        if (cancelled_ && cancelled_()) return 0;
        int answered = exchangeChecked(status, kQueryAttempts);
        // A disconnected link ends the wait at once with 0.
        if (!link_.connected()) return 0;
        // A failed exchange may leave an older reply in the list: it is not an answer.
        const ReplyList& reply = link_.replies();
        if (answered == 0 || reply.count == 0) {
            --cycles;
            continue;
        }
        if (acceptAny || isPrinterFree(reply)) return 1;
        clock_.sleep(kBusyWait);
    }
    return 0;
}

int CPPL_W3::jobCommand(JobCommand command) {
    int index = kw::kCancelJob;
    switch (command) {
        case JobCommand::CancelJob: index = kw::kCancelJob; break;
        case JobCommand::MismatchPageAdd: index = kw::kMismatchPageAdd; break;
        case JobCommand::MismatchPageDelete: index = kw::kMismatchPageDelete; break;
        case JobCommand::ContinuePrint: index = kw::kContinuePrint; break;
        case JobCommand::RetryCurrentPage: index = kw::kRetryCurrentPage; break;
        case JobCommand::GoNextPage: index = kw::kGoNextPage; break;
    }
    return exchangeChecked(keyword(profile_, index), kQueryAttempts);
}

int CPPL_W3::runMailboxCommand(std::string_view command) {
    std::string text(command);
    // The prefix is added only when missing. With "NET.", both "Status?" and "NET.Status?" become
    // "NET.Status?;".
    if (!text.starts_with(profile_.commandPrefix)) text.insert(0, profile_.commandPrefix);
    text += ";";
    for (int send = 0; send < kMailboxSends; ++send) {
        // The raw exchange is used because this loop judges the reply itself, including the hard
        // error.
        int answered = link_.exchange(text, 1);
        const ReplyList& reply = link_.replies();
        // No record at all, or a hard error, means the printer is not usable. A failed
        // exchange may leave an older reply in the list, which must not count as this
        // command's acceptance.
        if (answered == 0 || reply.count == 0 || hasHardError(reply)) {
            link_.markLost();
            continue;
        }
        // A usable reply that does not accept the command is sent again without marking the link
        // lost.
        if (isAccepted(reply)) return 1;
    }
    // Reached after three sends without acceptance.
    showGeneralError();
    return 0;
}

void CPPL_W3::showGeneralError() {
    namespace profile = platform::profile;
    platform::ui::MessageBoxRequest box;
    box.icon = platform::ui::MessageBoxIcon::Error;
    box.buttons = platform::ui::MessageBoxButtons::Ok;
    // The caption comes from the key itself. The text comes from numbered line keys 1 to 9,
    // stopping at the first empty one, with each line ending in a newline.
    box.caption = profile::readText(files_.messageResource, state::fw_msg::kSection, kGeneralErrorKey, "", kMessageCapacity);
    for (int line = 1; line <= 9; ++line) {
        std::string text = profile::readText(files_.messageResource, state::fw_msg::kSection,
                                             state::fw_msg::lineKey(kGeneralErrorKey, line), "", kMessageCapacity);
        if (text.empty()) break;
        box.text += text + "\n";
    }
    // Each fallback applies on its own, so a resource with only a caption still gets the fixed
    // text.
    if (box.caption.empty()) box.caption = kGeneralErrorCaption;
    if (box.text.empty()) box.text = kGeneralErrorText;
    // No box is shown when no message-box function was supplied.
    if (messageBox_) messageBox_(box);
}

int CPPL_W3::refreshSequence() {
    // A failed version read skips all parameter queries.
    if (readVersion() == 0) return 0;
    for (int query : kParameterQueries) {
        if (readParameters(query) == 0) return 0;
    }
    return 1;
}

int CPPL_W3::initialisationSequence() {
    if (announceHost() == 0) return 0;
    if (refreshSequence() == 0) return 0;
    // One cycle that accepts any answer. It succeeds when a single status query, with up to three
    // attempts, gets a non-empty reply.
    return waitForPrinter(1, true);
}

}  // namespace kvx::monitor
