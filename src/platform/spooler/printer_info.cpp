#include "platform/spooler/printer_info.h"

#include "platform/spooler/forms.h"

namespace kvx::platform::spooler {

std::optional<std::u16string> GetPrinterPortName(HANDLE printer) {
    if (Printer::fromHandle(printer) == nullptr) return std::nullopt;
    // Printers are not recorded with their ports yet, so no record can be read.
    return std::nullopt;
}

}  // namespace kvx::platform::spooler
