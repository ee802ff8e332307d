// Whether each build's printer is installed.
#include "installer/print_driver.h"

namespace kvx::installer {

namespace spooler = platform::spooler;

// Matches on the driver name, not the printer name, so any printer using the USB build's driver
// counts, whatever it is called.
bool IsLocalPrinterInstalled() {
    const std::string driver(usbProfile().productName);
    for (const spooler::PrinterInfo2& printer : spooler::enumPrinters()) {
        if (printer.driverName == driver) return true;
    }
    return false;
}

// The test is only whether a printer of the network profile's product name opens.
bool IsNetworkPrinterInstalled() { return spooler::openPrinter(networkProfile().productName) != nullptr; }

}  // namespace kvx::installer
