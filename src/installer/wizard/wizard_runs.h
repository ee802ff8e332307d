// The install run and the removal run of the progress page, and the result lines they
// leave on it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "installer/wizard/install_sheet.h"
#include "installer/wizard/wizard_backend.h"
#include "platform/ui/dialog.h"

namespace kvx::installer::wizard {

// Installs the selected builds, `page` showing the address dialog over itself. False when
// the person cancelled a dialog and the program is to end.
bool runInstall(WizardState& state, WizardBackend& backend, RunView& view, platform::ui::Dialog& page);
bool runRemoval(WizardState& state, WizardBackend& backend, RunView& view);

// The device check of a USB install: passes at once when the scanner interface is there;
// otherwise Plug and Play rescans the buses (`describe` shows that on the page) and the
// printer or its scanner interface is looked for again. False when neither is found.
bool checkUsbDevice(WizardBackend& backend, const std::function<void(const std::string&)>& describe);

// The result lines of an install: `usb` and `network` are the results of the builds that
// ran (nullopt: not selected).
void writeInstallResults(std::optional<int> usb, std::optional<int> network, RunView& view);
void writeRemovalResults(std::optional<int> usb, std::optional<int> network, RunView& view);

// Installer result codes.
inline constexpr int kResultWrongWindows = 65535;
inline constexpr int kResultNoDevice = 61166;

}  // namespace kvx::installer::wizard
