/*
 * RemovePrintDriver removes one build in stages through a CPrintDriver. It reports each stage on
 * the session's progress window when there is one, and it stops at the first stage that returns
 * nonzero. Between disconnecting the printer and removing the driver it restarts the spooler
 * service. For the network build it then empties a value in the driver directory's profile file,
 * reads the port in use from win.ini and deletes that port through DeleteLocalPort.
 * DeleteLocalPort sends the request to the local port monitor over the spooler's XcvData channel.
 * DeleteNetworkPort clears the win.ini entry only after that deletion returns 0.
 */
#include "installer/remove_sequence.h"

#include "common/settings.h"
#include "common/shared_state.h"
#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::installer {

namespace spooler = platform::spooler;
namespace winini = state::winini;

namespace {

constexpr std::string_view kSpooler = "Spooler";

// When the session has a message pump, it runs with 3000 between the stop and the start. Without a
// pump, the start follows the stop at once.
void restartSpooler(CPrintDriver& driver) {
    StopSpoolerService(kSpooler);
    if (driver.session().pumpMessages) driver.session().pumpMessages(3000);
    StartSpoolerService(kSpooler);
}

}  // namespace

std::uint32_t DeleteLocalPort(const std::string& name) {
    // The monitor's DeletePort takes the port name as a NUL-terminated UTF-16LE byte buffer. Each
    // code unit goes in low byte first, so "A" (0x0041) becomes 0x41, 0x00, and the two zero bytes
    // below end the string.
    std::u16string wide = platform::utf8ToUtf16(name);
    std::vector<std::uint8_t> input;
    for (char16_t unit : wide) {
        input.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        input.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    input.push_back(0);
    input.push_back(0);
    // Clearing the last error first lets a failed open that sets no error be caught. That case
    // returns ERROR_INVALID_PRINTER_NAME, so a failed open never comes back as 0.
    platform::setLastError(0);
    // The leading comma opens the "Local Port" monitor's XcvMonitor interface rather than a
    // printer queue.
    std::unique_ptr<spooler::Printer> xcv = spooler::openPrinter(",XcvMonitor Local Port");
    if (!xcv) {
        const std::uint32_t code = platform::lastError();
        return code != 0 ? code : spooler::ERROR_INVALID_PRINTER_NAME;
    }
    platform::DWORD commandStatus = 0;
    spooler::xcvData(xcv->handle(), u"DeletePort", input, &commandStatus);  // its outcome does not count
    return 0;
}

std::uint32_t CPrintDriver::DeleteNetworkPort() {
    const std::uint32_t result = DeleteLocalPort(portName);
    if (result != 0) return result;
    // The win.ini entry is emptied only when the port deletion returned 0. On failure the entry is
    // left as it was and the error is returned.
    platform::profile::writeWinIniText(networkProfile().monitorSection, winini::kPrintPortInUse, "");
    return 0;
}

std::uint32_t RemovePrintDriver(CPrintDriver& driver, int build) {
    InstallerSession& session = driver.session();
    // These lambdas turn every progress update into a no-op when the session has no progress
    // window.
    auto status = [&](std::string_view text) {
        if (session.progress) session.progress->setStatusLine(text);
    };
    auto progress = [&](int position) {
        if (session.progress) session.progress->setProgress(position);
    };
    auto clearLines = [&] {
        if (!session.progress) return;
        session.progress->setStatusLine("");
        session.progress->setFromLine("");
        session.progress->setToLine("");
    };

    std::uint32_t result = 0;
    // Both builds take the same order: disconnect, spooler restart, driver removal, file removal.
    // Only the network build goes on to its port.
    if (build == kUsbBuild) {
        driver.PrepareFiles(kUsbBuild);
        status("正在卸载本地打印机设备...");
        result = driver.DisconnectLocal();
        if (result == 0) {
            // Progress reads 33 after the disconnect and 66 after the driver step. It is set to
            // 100 even when the driver or file stage failed, but not when the disconnect failed.
            progress(33);
            status("正在重新启动打印服务...");
            restartSpooler(driver);
            status("正在删除本地打印驱动...");
            result = driver.RemoveLocal();
            progress(66);
            if (result == 0) {
                status("正在删除本地打印相关文件...");
                result = driver.RemoveDriverFiles(kUsbBuild);
            }
            progress(100);
        }
        // Each return path blanks the status, from and to lines, whatever the result.
        clearLines();
        return result;
    }

    driver.PrepareFiles(kNetworkBuild);
    status("正在卸载网络打印机设备...");
    result = driver.DisconnectNetwork();
    if (result == 0) {
        progress(33);
        // The network build pumps messages once more, with 500, before the spooler restart.
        if (session.pumpMessages) session.pumpMessages(500);
        status("正在重新启动打印服务...");
        restartSpooler(driver);
        progress(66);
        status("正在删除网络打印驱动...");
        result = driver.RemoveNetwork();
        if (result == 0) {
            status("正在删除网络打印相关文件...");
            result = driver.RemoveDriverFiles(kNetworkBuild);
        }
        progress(100);
    }
    // The port clean-up runs only when every earlier stage returned 0.
    if (result == 0) {
        std::string source, driverDir;
        // If the directories cannot be read, the lines are cleared and that code is returned; no
        // profile file or port is touched.
        if (const std::uint32_t code = driver.GetDirectories(source, driverDir); code != 0) {
            clearLines();
            return code;
        }
        // The kNetFax value under kSection of the kFile profile in the driver directory is written
        // empty.
        platform::profile::writeText(platform::joinWindowsPath(driverDir, state::oemf::kFile), state::oemf::kSection,
                                     state::oemf::kNetFax, "");
        // The address the network printer's queue printed to; the port is named after it.
        const Settings settings = loadSettings();
        // portName is overwritten here, so DeleteNetworkPort deletes the port named in win.ini.
        // When win.ini has no entry, it falls back to the settings' default address; the read is
        // bounded by kPrintPortInUseCapacity.
        driver.portName = platform::profile::readWinIniText(networkProfile().monitorSection, winini::kPrintPortInUse,
                                                            settings.defaultPrinterAddress,
                                                            winini::kPrintPortInUseCapacity);
        result = driver.DeleteNetworkPort();
        // The clean-up of a failed install of this run: win.ini does not name the port the
        // run added yet (the spooler keeps a port a printer still uses).
        if (result == 0 && !session.networkAddress.empty() && session.networkAddress != driver.portName) {
            DeleteLocalPort(session.networkAddress);
        }
    }
    clearLines();
    return result;
}

}  // namespace kvx::installer
