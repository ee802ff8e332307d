// What the installer wizard asks of the installer: the two builds' drivers, the scanner
// companion, the device check's Plug and Play, the waits, the manual and the restart.
//
// The wizard's pages only decide what happens when; everything that touches the machine
// goes through this interface, so the program wires the real installer in and the page
// logic can be exercised on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kvx::installer::wizard {

enum class Build : int { Usb = 0, Network = 1 };

// The four text lines and the progress bar of the progress page, top to bottom.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void setTopLine(const std::string& text) = 0;
    virtual void setStatusLine(const std::string& text) = 0;
    virtual void setFromLine(const std::string& text) = 0;
    virtual void setToLine(const std::string& text) = 0;
    virtual void setProgress(int position) = 0;  // 0 to 100
    virtual void showProgress(bool visible) = 0;
};

class WizardBackend {
public:
    virtual ~WizardBackend() = default;

    // Sets up the two builds' driver objects and makes sure the spooler runs and starts
    // automatically.
    virtual void prepare() = 0;
    virtual bool localPrinterInstalled() = 0;
    virtual bool networkPrinterInstalled() = 0;

    // The progress page's lines, for the runs' progress.
    virtual void attach(RunView& view) = 0;
    virtual void classifyWindows(Build build) = 0;
    // Keeps the network printer from becoming the default printer when both builds install.
    virtual void setBothBuilds(bool both) = 0;
    // Asks for the print-log folder; false when the person cancelled.
    virtual bool chooseLogFolder(Build build) = 0;
    virtual int installPrintDriver(Build build) = 0;
    virtual int removePrintDriver(Build build) = 0;
    // The network printer's port for the address "a.b.c.d".
    virtual int addNetworkPort(const std::string& portName) = 0;

    virtual bool scannerInterfacePresent() = 0;
    virtual int installScanner(Build build) = 0;
    virtual int removeScanner(Build build) = 0;

    // Plug and Play rescans the buses (the root node located and re-enumerated).
    virtual void rescanDevices() = 0;
    virtual bool printerDevicePresent() = 0;

    // A wait that keeps the windows painted, and a plain sleep of the thread.
    virtual void pumpWait(std::uint32_t milliseconds) = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;

    // Opens the printer's manual on the installation medium.
    virtual void openManual() = 0;
    // Enables the shutdown privilege and restarts the machine with force; false when the
    // privilege cannot be had or the restart is refused.
    virtual bool restartMachine() = 0;
    // Ends the whole program at once with `status`, without clean-up (a cancelled address
    // or log-folder dialog). A backend for tests may return; the wizard then stops its run.
    virtual void endProgram(int status) = 0;
};

}  // namespace kvx::installer::wizard
