/*
 * Answers by-name questions by opening a Printer for the UTF-8 name, converted to UTF-16, and
 * passing its handle to the handle-based spooler calls. Each call holds its own handle only for
 * the length of the call.
 */
#include "platform/spooler/jobs_queue.h"

#include "platform/base/codepage.h"
#include "platform/spooler/store.h"

namespace kvx::platform::spooler {

std::vector<PrinterInfo2> enumLocalPrinters() { return enumPrinters(); }

std::optional<std::vector<JobInfo1>> enumJobs(std::string_view printer) {
    auto handle = Printer::open(utf8ToUtf16(printer));
    if (!handle) return std::nullopt;
    return enumJobs(handle->handle());
}

bool cancelJob(std::string_view printer, std::uint32_t jobId) {
    auto handle = Printer::open(utf8ToUtf16(printer));
    return handle && setJob(handle->handle(), jobId, JOB_CONTROL_CANCEL);
}

bool addLocalPrinter(const PrinterInfo2& printer) {
    if (!isValidPrinterName(printer.printerName)) return false;
    return store::transact(true, [&](store::Store& s) {
        if (s.printer(printer.printerName) != nullptr) return false;
        store::PrinterRecord record;
        record.info = printer;
        s.printers.push_back(std::move(record));
        return true;
    });
}

std::optional<std::uint32_t> addJob(std::string_view printer, std::string_view document, std::uint32_t status) {
    auto handle = Printer::open(utf8ToUtf16(printer));
    if (!handle) return std::nullopt;
    auto id = startDocPrinter(handle->handle(), document, "");
    if (!id) return std::nullopt;
    // Clearing every bit not in `status` while setting those in it leaves the job with exactly
    // `status`: a new job's 0x08 with status 0x10 gives (0x08 & 0x10) | 0x10 = 0x10.
    if (!updateJob(*id, status, ~status)) return std::nullopt;
    return id;
}

}  // namespace kvx::platform::spooler
