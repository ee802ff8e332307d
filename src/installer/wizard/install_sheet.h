// The installer wizard (CInstallSheet): five pages in wizard mode over the installer.
//
//   1 welcome (C1stPage)      measures which builds are installed; both or neither fix the
//                              operation (remove or add) and skip page 2
//   2 add or remove (C2ndPage)
//   3 driver selection (C3rdPage), with the device check of a USB install
//   4 progress (C4thPage)     runs the install or the removal once, at its first timer tick
//   5 finish (C5thPage)       the manual and the restart
//
// After Next on page 3 the wizard cannot go back or be cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/wizard/wizard_backend.h"
#include "platform/ui/property_sheet.h"

namespace kvx::installer::wizard {

enum Operation : int { kNoOperation = 0, kAdd = 1, kRemove = 2 };

// The selection flags of page 3, in the order of its boxes.
enum Selection : int { kLocalPrint = 0, kNetworkPrint = 1, kLocalScan = 2, kNetworkScan = 3 };

struct WizardState {
    int operation = kNoOperation;
    bool localInstalled = false;
    bool networkInstalled = false;
    // The scanner companion is never chosen on its own; both stay 0.
    bool localScanner = false;
    bool networkScanner = false;
    std::array<bool, 4> selection{};
    std::array<std::uint8_t, 4> address{};
    std::string logFolder;
    // Page 1 fixed the operation (both builds or neither installed): page 2 is skipped.
    bool fixedOnFirstPage = false;
    bool ran = false;
    // The result codes of the run's builds (nullopt: not selected, or not run yet).
    std::optional<int> usbResult;
    std::optional<int> networkResult;
};

// The four lines of the progress page once a run ended (empty before).
struct RunLines {
    std::string top;
    std::string status;
    std::string from;
    std::string to;
};

class InstallSheet {
public:
    InstallSheet(platform::ui::Host& host, WizardBackend& backend);
    ~InstallSheet();
    InstallSheet(const InstallSheet&) = delete;
    InstallSheet& operator=(const InstallSheet&) = delete;

    platform::ui::PropertySheet& sheet() { return sheet_; }
    WizardState& state() { return state_; }
    WizardBackend& backend() { return backend_; }

    // Heard once the run on the progress page has written its result lines (every
    // listener added, in order).
    void onRunDone(std::function<void(const RunLines&)> listener) { runDone_.push_back(std::move(listener)); }
    void runDone(const RunLines& lines) {
        for (const auto& listener : runDone_) listener(lines);
    }

private:
    struct Pages;
    WizardState state_;
    WizardBackend& backend_;
    platform::ui::PropertySheet sheet_;
    std::unique_ptr<Pages> pages_;
    std::vector<std::function<void(const RunLines&)>> runDone_;
};

}  // namespace kvx::installer::wizard
