/*
 * Runs one build's whole install. It restarts the spooler and rejects unsuited Windows. For USB it
 * installs, finds the port and connects, falling back to AddLocalPrinter when that connect fails.
 * For network it stores the chosen log folder in the session before installing and connecting. The
 * first nonzero result is returned.
 */
#include "installer/install_sequence.h"

namespace kvx::installer {

namespace {

constexpr std::string_view kSpooler = "Spooler";

}  // namespace

std::uint32_t InstallPrintDriver(CPrintDriver& driver, int build) {
    InstallerSession& session = driver.session();
    // Sets the status line and clears the source and target lines; does nothing without a progress
    // window.
    auto lines = [&](std::string_view text) {
        if (!session.progress) return;
        session.progress->setStatusLine(text);
        session.progress->setFromLine("");
        session.progress->setToLine("");
    };
    if (session.progress) session.progress->setStatusLine("正在重新启动打印服务...");
    StopSpoolerService(kSpooler);
    if (session.pumpMessages) session.pumpMessages(3000);
    StartSpoolerService(kSpooler);

    driver.windowsKind = ClassifyWindows(driver.windowsKind);
    if (CheckWindowsVersion() != 0) return kResultWindowsNotAccepted;
    // A system whose processor the classification does not know has no processor folder on
    // the medium and no spooler environment: it is not accepted either.
    if (windowsKindOf(platform::windowsVersion(), platform::nativeProcessor()) == 0) return kResultWindowsNotAccepted;

    std::uint32_t result = 0;
    if (build == kUsbBuild) {
        result = driver.InstallLocal();
        if (result != 0) return result;
        result = driver.FindUsbPrinterPort();
        if (result != 0) return result;
        result = driver.ConnectLocal();
        if (result != 0) result = driver.AddLocalPrinter();
    } else {
        // A missing folder chooser and a cancelled choice both give kResultLogFolderNotChosen
        // before any file is touched.
        if (!session.chooseLogFolder) return kResultLogFolderNotChosen;
        const std::optional<std::string> folder = session.chooseLogFolder(kNetworkBuild);
        if (!folder) return kResultLogFolderNotChosen;
        session.logFolder = *folder;
        result = driver.InstallNetwork();
        if (result == 0) result = driver.ConnectNetwork();
        if (result == 0) {
            std::string source, target;
            // ConnectNetwork returns 0 when GetDirectories fails, so the directories are checked
            // again here to return that code.
            if (const std::uint32_t code = driver.GetDirectories(source, target); code != 0) {
                lines("");
                return code;
            }
        }
    }
    lines("");
    return result;
}

}  // namespace kvx::installer
