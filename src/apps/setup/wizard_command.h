// KVX520DLSetup without a command: the installer wizard, on the screen, or driven by a
// script on the headless host (--headless SCRIPT).
#pragma once

#include <string>
#include <vector>

namespace kvx::apps::setup {

// `args` are the program's arguments after --root: [--medium DIR] [--headless SCRIPT].
// The program's exit status.
int wizardCommand(const std::vector<std::string>& args);

}  // namespace kvx::apps::setup
