// Scripted moves through the installer wizard on the headless host, for people without a
// display and for tests: one action per line, blank lines and lines starting with '#'
// skipped. A person's pause of 200 ms follows every line, so the progress page's timer
// fires as it would on a screen.
//
//   next | back | finish | cancel     the wizard's buttons
//   click ID                          clicks control ID of the page in front
//   wait MS                           lets MS more milliseconds pass
//   page ID                           fails unless the page of dialog ID is in front
//   address A.B.C.D                   how the address dialog is answered from now on (a
//   address cancel                    field may be left empty: "192.168..7")
//   dialog ID                         the lines up to "end" work dialog ID (a dialog the
//     click ID | type ID TEXT         wizard opens, such as the print-log folder dialog)
//     address ID A.B.C.D              each time it opens
//   end
//
// What the wizard shows is written to `out` as it happens: "page ID" when a page comes to
// the front, "message CAPTION: TEXT" for every message box, "dialog ID" for every dialog
// opened over the wizard, and once the progress page's run is done its four lines as
// "result top: ", "result status: ", "result from: " and "result to: " with their texts.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "installer/wizard/install_sheet.h"
#include "platform/ui/headless.h"

namespace kvx::installer::wizard {

// Runs `script` on `wizard` (already open on `host`). False with "line N: reason" in
// `error` when a line cannot be done (a button that is not offered, a page not in front).
bool runWizardScript(InstallSheet& wizard, platform::ui::HeadlessUi& host, std::string_view script,
                     std::ostream& out, std::string* error);

}  // namespace kvx::installer::wizard
