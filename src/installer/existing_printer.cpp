// An install over an earlier one finds the build's printer there already. It is kept (its
// settings and jobs stay) and follows this run's port, so that a new address takes effect;
// the old address port goes when no printer prints to it any more. A printer of the same
// name on a driver that is not ours belongs to someone else and is left alone.
#include "installer/print_driver.h"
#include "installer/usb_ids.h"
#include "platform/base/last_error.h"

namespace kvx::installer {

namespace spooler = platform::spooler;
using platform::lastErrorOr;

namespace {

bool portInUse(const std::string& port) {
    for (const spooler::PrinterInfo2& printer : spooler::enumPrinters()) {
        if (lowerCase(printer.portName) == lowerCase(port)) return true;
    }
    return false;
}

}  // namespace

std::uint32_t CPrintDriver::takeOverExistingPrinter() {
    platform::setLastError(0);
    std::unique_ptr<spooler::Printer> printer = spooler::openPrinter(printerName);
    if (!printer) return lastErrorOr(spooler::ERROR_INVALID_PRINTER_NAME);
    std::optional<spooler::PrinterInfo2> info = spooler::getPrinter(printer->handle());
    if (!info) return lastErrorOr(spooler::ERROR_INVALID_PRINTER_NAME);
    if (info->driverName != driverName) {
        messageBox("已有名为“" + printerName + "”的打印机，但它不使用本驱动（它使用“" + info->driverName +
                       "”）。请先删除或重命名该打印机，再安装驱动。",
                   "提示!");
        return spooler::ERROR_PRINTER_ALREADY_EXISTS;
    }
    if (lowerCase(info->portName) == lowerCase(portName)) return 0;
    const std::string oldPort = info->portName;
    info->portName = portName;
    if (!spooler::setPrinter(printer->handle(), *info)) return lastErrorOr(platform::ERROR_ACCESS_DENIED);
    printer.reset();
    status("打印机“" + printerName + "”的端口已由" + oldPort + "改为" + portName);
    // USB ports belong to the USB port monitor; only an address port of ours is deleted.
    if (printerName == networkProfile().productName && !portInUse(oldPort)) DeleteLocalPort(oldPort);
    return 0;
}

}  // namespace kvx::installer
