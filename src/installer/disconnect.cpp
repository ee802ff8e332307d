// DisconnectLocal and DisconnectNetwork: the build's printers go, with their queued jobs.
// Printers are matched by driver name, so a queue the user renamed is found too.
#include "installer/print_driver.h"
#include "platform/base/last_error.h"

namespace kvx::installer {

namespace spooler = platform::spooler;
using platform::lastErrorOr;

std::uint32_t CancelAllJobs(platform::HANDLE printer) {
    const std::optional<std::vector<spooler::JobInfo1>> jobs = spooler::enumJobs(printer);
    if (!jobs) return lastErrorOr(platform::ERROR_INVALID_PARAMETER);
    for (const spooler::JobInfo1& job : *jobs) {
        if (!spooler::setJob(printer, job.jobId, spooler::JOB_CONTROL_CANCEL)) {
            return lastErrorOr(platform::ERROR_INVALID_PARAMETER);
        }
    }
    return 0;
}

std::uint32_t CPrintDriver::deletePrintersOfDriver(const std::string& driver) {
    // A listing the spooler refused is no empty listing: the removal must stop here, before
    // it ends the status monitor of a printer that is still there.
    platform::setLastError(0);
    const std::vector<spooler::PrinterInfo2> printers = spooler::enumPrinters();
    if (printers.empty() && platform::lastError() != 0) return platform::lastError();
    for (const spooler::PrinterInfo2& printer : printers) {
        if (printer.driverName != driver) continue;
        platform::setLastError(0);
        std::unique_ptr<spooler::Printer> handle = spooler::openPrinter(printer.printerName);
        if (!handle) return lastErrorOr(spooler::ERROR_INVALID_PRINTER_NAME);
        CancelAllJobs(handle->handle());
        if (!spooler::deletePrinter(handle->handle())) return lastErrorOr(platform::ERROR_ACCESS_DENIED);
    }
    return 0;
}

std::uint32_t CPrintDriver::DisconnectLocal() { return deletePrintersOfDriver(std::string(usbProfile().productName)); }

std::uint32_t CPrintDriver::DisconnectNetwork() {
    progress(66);
    pump(500);
    return deletePrintersOfDriver(std::string(networkProfile().productName));
}

}  // namespace kvx::installer
