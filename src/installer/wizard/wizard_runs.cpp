/*
 * Runs the progress page's install or removal through WizardBackend and writes the outcome into
 * RunView's four lines: top, status, from and to. Each run handles the USB build first and the
 * network build second, resetting the progress bar between them. Result codes are kept both in
 * WizardState and as optionals, where nullopt means the build was not selected. The result writers
 * clear all four lines, then write the USB text before the network text, moving the network text
 * to the top line when a USB failure already uses the from line.
 */
#include "installer/wizard/wizard_runs.h"

#include <string>

#include "installer/wizard/ip_address_dlg.h"
#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_strings.h"

namespace kvx::installer::wizard {

namespace ui = platform::ui;

namespace {

void clearLines(RunView& view) {
    view.setTopLine("");
    view.setStatusLine("");
    view.setFromLine("");
    view.setToLine("");
}

// A failed build's traces are cleared away before the next build runs.
void clearFailedBuild(WizardBackend& backend, RunView& view, Build build) {
    // Shows the failure first, then waits a second with the clearing text up before removing the
    // build's print driver. A USB build also loses its scanner, while a network build's top line
    // is blanked; the results of these removals are not kept.
    view.setStatusLine(build == Build::Usb ? kLocalInstallFailed : kNetworkInstallFailed);
    view.setTopLine(kClearingTraces);
    backend.sleep(1000);
    backend.removePrintDriver(build);
    if (build == Build::Usb) {
        backend.removeScanner(Build::Usb);
    } else {
        view.setTopLine("");
    }
}

// Where the network build's line goes: the from line, unless the USB build's failure
// lines hold it, and then the top line, so that both builds' results stay readable.
void writeNetworkLine(std::optional<int> usb, RunView& view, const char* text) {
    // Only a USB failure other than the wrong-Windows code writes the from line, since 0 and
    // kResultWrongWindows write only the status line. Example: usb 5 and network 0 puts
    // kNetworkInstalled on the top line.
    const bool usbHoldsFromLine = usb && *usb != 0 && *usb != kResultWrongWindows;
    if (usbHoldsFromLine) {
        view.setTopLine(text);
    } else {
        view.setFromLine(text);
    }
}

// The error-code label goes on the from line and the number on the to line; code 1603 ends up as
// "1603" on the to line with the top line empty.
void writeUsbFailure(int code, RunView& view, const char* failed) {
    view.setStatusLine(failed);
    view.setFromLine(kErrorCode);
    view.setTopLine("");
    view.setToLine(std::to_string(code));
}

}  // namespace

void writeInstallResults(std::optional<int> usb, std::optional<int> network, RunView& view) {
    clearLines(view);
    if (usb) {
        if (*usb == kResultWrongWindows) {
            view.setStatusLine(kLocalXpOnly);
        } else if (*usb == 0) {
            view.setStatusLine(kLocalInstalled);
        } else if (*usb == kResultNoDevice) {
            view.setStatusLine(kLocalInstallFailed);
            view.setTopLine(kDeviceNotFound);
            view.setFromLine(kCheckCable);
            view.setToLine(kCloseHardwareWizard);
        } else {
            writeUsbFailure(*usb, view, kLocalInstallFailed);
        }
    }
    if (network) {
        // Any nonzero network result other than kResultWrongWindows counts as failed, and no code
        // is shown for it.
        const char* text = *network == kResultWrongWindows ? kNetworkXpOnly
                           : *network == 0                 ? kNetworkInstalled
                                                           : kNetworkInstallFailed;
        writeNetworkLine(usb, view, text);
    }
}

void writeRemovalResults(std::optional<int> usb, std::optional<int> network, RunView& view) {
    clearLines(view);
    if (usb) {
        if (*usb == 0) {
            view.setStatusLine(kLocalRemoved);
        } else {
            writeUsbFailure(*usb, view, kLocalRemoveFailed);
        }
    }
    if (network) {
        // A removal's USB result never says "wrong Windows": any failure holds the from line.
        const bool usbHoldsFromLine = usb && *usb != 0;
        const char* text = *network == 0 ? kNetworkRemoved : kNetworkRemoveFailed;
        if (usbHoldsFromLine) {
            view.setTopLine(text);
        } else {
            view.setFromLine(text);
        }
    }
}

bool runInstall(WizardState& state, WizardBackend& backend, RunView& view, ui::Dialog& page) {
    const bool local = state.selection[kLocalPrint];
    const bool network = state.selection[kNetworkPrint];
    // USB classification runs even when only the network build is selected.
    backend.classifyWindows(Build::Usb);
    if (local && network) backend.setBothBuilds(true);

    std::optional<int> usbResult;
    if (local) {
        // Cancelling the log-folder choice ends the program with code 0 before anything is
        // installed, and runInstall returns false.
        if (!backend.chooseLogFolder(Build::Usb)) {
            backend.endProgram(0);
            return false;
        }
        // The scanner companion's own result does not count.
        if (backend.scannerInterfacePresent()) backend.installScanner(Build::Usb);
        usbResult = backend.installPrintDriver(Build::Usb);
        state.usbResult = usbResult;
        if (*usbResult != 0) clearFailedBuild(backend, view, Build::Usb);
    }

    view.setProgress(0);
    backend.classifyWindows(Build::Network);

    std::optional<int> networkResult;
    if (network) {
        state.address = {0, 0, 0, 0};
        IpAddressDlg dialog(state.address);
        if (page.runModal(IDD_IPADDRESS, dialog) != ui::IDOK) {
            backend.endProgram(0);
            return false;
        }
        const std::string port = std::to_string(state.address[0]) + "." + std::to_string(state.address[1]) + "." +
                                 std::to_string(state.address[2]) + "." + std::to_string(state.address[3]);
        networkResult = backend.addNetworkPort(port);
        // The driver is installed only after the port was added; otherwise the port's error code
        // stands as the network result.
        if (*networkResult == 0) networkResult = backend.installPrintDriver(Build::Network);
        state.networkResult = networkResult;
        // A failed port counts as a failed build, so its traces are cleared too.
        if (*networkResult != 0) clearFailedBuild(backend, view, Build::Network);
    }

    view.setProgress(0);
    view.showProgress(false);
    writeInstallResults(usbResult, networkResult, view);
    return true;
}

bool checkUsbDevice(WizardBackend& backend, const std::function<void(const std::string&)>& describe) {
    if (backend.scannerInterfacePresent()) return true;
    describe(kUpdatingHardware);
    backend.rescanDevices();
    // Two 7-second waits, 14 s in all, follow the rescan. The describe text is cleared only on
    // success and stays shown when false is returned.
    backend.pumpWait(7000);
    backend.pumpWait(7000);
    if (backend.scannerInterfacePresent() || backend.printerDevicePresent()) {
        describe("");
        return true;
    }
    return false;
}

bool runRemoval(WizardState& state, WizardBackend& backend, RunView& view) {
    backend.classifyWindows(Build::Usb);
    std::optional<int> usbResult;
    if (state.selection[kLocalPrint]) {
        usbResult = backend.removePrintDriver(Build::Usb);
        // The scanner is removed only after the print driver came off, and its result then
        // replaces the driver's, so a scanner failure reports the scanner's code.
        if (*usbResult == 0) usbResult = backend.removeScanner(Build::Usb);
    }
    view.setProgress(0);
    std::optional<int> networkResult;
    if (state.selection[kNetworkPrint]) networkResult = backend.removePrintDriver(Build::Network);
    state.usbResult = usbResult;
    state.networkResult = networkResult;
    view.setProgress(0);
    view.showProgress(false);
    writeRemovalResults(usbResult, networkResult, view);
    // Always true: the removal run opens no dialog that could be cancelled.
    return true;
}

}  // namespace kvx::installer::wizard
