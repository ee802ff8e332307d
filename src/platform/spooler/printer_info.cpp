/*
 * Reads the printer's record through getPrinter and returns its port name in UTF-16, keeping
 * getPrinter's last error on failure.
 */
#include "platform/spooler/printer_info.h"

#include "platform/base/codepage.h"
#include "platform/spooler/spooler.h"

namespace kvx::platform::spooler {

std::optional<std::u16string> GetPrinterPortName(HANDLE printer) {
    auto info = getPrinter(printer);
    if (!info) return std::nullopt;
    return utf8ToUtf16(info->portName);
}

}  // namespace kvx::platform::spooler
