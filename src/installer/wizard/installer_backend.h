// The wizard's installer: the two builds' CPrintDriver objects and the scanner companion's
// CScanDriver on one InstallerSession, the spooler, Plug and Play, the waits, the manual and
// the restart of this machine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "installer/print_driver.h"
#include "installer/scan_driver.h"
#include "installer/wizard/wizard_backend.h"

namespace kvx::installer::wizard {

class InstallerBackend final : public WizardBackend {
public:
    // `session` is the program's: message boxes, the log-folder dialog, the program
    // starter and the medium are set by the program; the progress view is the page's.
    explicit InstallerBackend(InstallerSession& session);
    ~InstallerBackend() override;

    void prepare() override;
    bool localPrinterInstalled() override;
    bool networkPrinterInstalled() override;
    void attach(RunView& view) override;
    void classifyWindows(Build build) override;
    void setBothBuilds(bool both) override;
    bool chooseLogFolder(Build build) override;
    int installPrintDriver(Build build) override;
    int removePrintDriver(Build build) override;
    int addNetworkPort(const std::string& portName) override;
    bool scannerInterfacePresent() override;
    int installScanner(Build build) override;
    int removeScanner(Build build) override;
    void rescanDevices() override;
    bool printerDevicePresent() override;
    void pumpWait(std::uint32_t milliseconds) override;
    void sleep(std::uint32_t milliseconds) override;
    void openManual() override;
    bool restartMachine() override;
    void endProgram(int status) override;

    // The program's end (std::exit by default); tests replace it.
    void setEnd(std::function<void(int)> end) { end_ = std::move(end); }

private:
    CPrintDriver& driver(Build build);
    CScanDriver& scanner();

    class PageLines;
    InstallerSession& session_;
    std::unique_ptr<CPrintDriver> usb_;
    std::unique_ptr<CPrintDriver> network_;
    std::unique_ptr<CScanDriver> scanner_;
    std::unique_ptr<PageLines> lines_;
    std::function<void(int)> end_;
    std::vector<int> openers_;
};

}  // namespace kvx::installer::wizard
