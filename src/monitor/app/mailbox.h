// The USB build's request paths: the command mailbox of [DRVCMD] and the request flags of
// the win.ini monitor section, worked off on the monitor's thread.
#pragma once

#include <string_view>

#include "common/build_profile.h"
#include "monitor/ppl_w3.h"

namespace kvx::monitor {

// Carries out the mailbox's commands in order: the outcome of the last one (1 accepted,
// 0 not accepted or empty), also written to Result.
int workOffMailbox(std::string_view sharedStateFile, CPPL_W3& protocol);

// Runs the requests raised in the monitor section (initialisation, mailbox, refresh), in
// that order, each flag cleared after its own run whatever the outcome.
void handleRequestFlags(const BuildProfile& profile, std::string_view sharedStateFile, CPPL_W3& protocol);

}  // namespace kvx::monitor
