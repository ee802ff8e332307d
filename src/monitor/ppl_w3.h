// `CPPL_W3`: the query protocol the monitor speaks over its link: what it sends, how it
// reads the replies, and where it stores them in the shared state file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/build_profile.h"
#include "monitor/device_link.h"
#include "platform/devices/clock.h"
#include "platform/ui/message_box.h"

namespace kvx::monitor {

// Cancels the job the printer is printing (the printer reported code 4, cancelling).
class PrintingJobCanceller {
public:
    virtual ~PrintingJobCanceller() = default;
    // Cancels the first printing job of the first local printer whose driver is
    // `driverName`; false when there was none.
    virtual bool cancelPrintingJob(std::string_view driverName) = 0;
};

// The spooler's queues of this machine.
class SpoolerJobCanceller final : public PrintingJobCanceller {
public:
    bool cancelPrintingJob(std::string_view driverName) override;
};

struct ProtocolFiles {
    std::string sharedState;      // the shared state file of the program folder
    std::string messageResource;  // the message resource file (texts of [FW_MSG])
};

enum class JobCommand { CancelJob, MismatchPageAdd, MismatchPageDelete, ContinuePrint, RetryCurrentPage, GoNextPage };

class CPPL_W3 {
public:
    CPPL_W3(const BuildProfile& profile, DeviceLink& link, ProtocolFiles files, platform::Clock& clock,
            platform::ui::MessageBoxFn messageBox, PrintingJobCanceller& canceller);

    int announceHost();
    int readVersion();
    // Sends the query of keyword `keywordIndex` and stores its parameter records.
    int readParameters(int keywordIndex);
    int pollStatus();
    int waitForPrinter(int cycles, bool acceptAny);
    // The reply is not looked at beyond the hard errors; the result is the exchange's.
    int jobCommand(JobCommand command);
    // Sends a mailbox command (";" appended) until the printer accepts it, at most three
    // times; shows the general-error box when it never does.
    int runMailboxCommand(std::string_view command);

    int initialisationSequence();
    int refreshSequence();

    // The owner's cancel flag: when it returns true, a wait for the printer ends with 0.
    void setCancelCheck(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    // Toner and drum figures of the last replies with codes 300 and 500 (-1: none yet).
    int tonerFigure() const { return tonerFigure_; }
    int drumFigure() const { return drumFigure_; }

    const ReplyList& replies() const { return link_.replies(); }
    // Cancels the printing job of this build's printer in the spooler.
    bool cancelPrintingJob();

private:
    int exchangeChecked(std::string_view command, int attempts);
    void storeParameters();
    void showGeneralError();

    const BuildProfile& profile_;
    DeviceLink& link_;
    ProtocolFiles files_;
    platform::Clock& clock_;
    platform::ui::MessageBoxFn messageBox_;
    PrintingJobCanceller& canceller_;
    std::function<bool()> cancelled_;
    int tonerFigure_ = -1;
    int drumFigure_ = -1;
};

}  // namespace kvx::monitor
