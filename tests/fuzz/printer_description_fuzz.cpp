// Printer descriptions from outside: whatever the text, reading it gives a description or
// a reason, and a description gives job commands for any device mode.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/unidrv/printer_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kvx::platform::unidrv::PrinterDescription;
    std::string error;
    auto description = PrinterDescription::parse({reinterpret_cast<const char*>(data), size}, &error);
    if (!description) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    kvx::platform::DEVMODEW dm{};
    for (short value : {short{-1}, short{0}, short{1}, short{600}, short{32767}}) {
        dm.dmPrintQuality = dm.dmYResolution = dm.dmCopies = dm.dmPaperSize = dm.dmDuplex = dm.dmCollate = value;
        (void)description->jobStart(dm);
        (void)description->jobEnd(dm);
    }
    return 0;
}
