// The installer wizard's resources: the five pages, the address dialog and the pictures
// behind them (drawn here, at the pages' pixel size).
#pragma once

#include "platform/ui/dialog_template.h"

namespace kvx::installer::wizard {

// The wizard's own resources, made once.
const platform::ui::Resources& wizardResources();

// Adds the wizard's dialogs and pictures to `resources` (a program that also carries
// other dialogs, such as the log-folder dialog, builds one set of both).
void addWizardResources(platform::ui::Resources& resources);

}  // namespace kvx::installer::wizard
