// The simulator's answers: one command in, the reply text out, from the state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "printer_sim/printer_sim.h"

namespace kvx::printer_sim {

// The command without the network build's "NET." prefix.
std::string_view withoutNetPrefix(std::string_view command);

// The reply to `command`, std::nullopt for a command the printer does not answer. Settings
// and actions change `state` as the printer would.
std::optional<std::string> answerCommand(SimState& state, std::string_view command);

// Splits text that arrived in one piece into commands: each ends after "?" or ";", and
// text left at the end is a command of its own ("RegisterFinger").
std::vector<std::string> splitCommands(std::string_view text);

}  // namespace kvx::printer_sim
