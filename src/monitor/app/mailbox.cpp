/*
 * Works off the shared-state mailbox and the win.ini request flags by handing each request to the
 * protocol object. Run is 1 for the length of a mailbox pass and is set back to 0 only after
 * Result has been written.
 */
#include "monitor/app/mailbox.h"

#include <algorithm>
#include <string>

#include "common/shared_state.h"
#include "platform/profile/profile.h"

namespace kvx::monitor {

namespace {
namespace dc = state::drvcmd;
namespace profile = platform::profile;
// Buffer size passed to readText for each command: the longest command length plus one.
constexpr std::size_t kCommandBuffer = dc::kCmdMaxLength + 1;
}  // namespace

int workOffMailbox(std::string_view file, CPPL_W3& protocol) {
    profile::writeText(file, dc::kSection, dc::kRun, "1");
    // The stored count is clamped to 0..kMaxCommands, so a negative count runs nothing and a large
    // one cannot run past the last command key.
    int count = std::clamp(profile::readInt(file, dc::kSection, dc::kMaxCount, dc::kMaxCountDefault), 0, dc::kMaxCommands);
    int result = 0;
    for (int i = 1; i <= count; ++i) {
        std::string command = profile::readText(file, dc::kSection, dc::cmdKey(i), dc::kCmdDefault, kCommandBuffer);
        // Result is overwritten on each pass of the loop, so only the last command's outcome is
        // kept; an empty command counts as 0 and never reaches the protocol.
        result = command.empty() ? 0 : protocol.runMailboxCommand(command);
    }
    profile::writeText(file, dc::kSection, dc::kResult, std::to_string(result));
    profile::writeText(file, dc::kSection, dc::kRun, "0");
    return result;
}

void handleRequestFlags(const BuildProfile& buildProfile, std::string_view file, CPPL_W3& protocol) {
    const std::string_view section = buildProfile.monitorSection;
    // Each flag is cleared only after its own sequence returns, so the mailbox pass has written
    // Run and Result before the drvcmd flag goes back to 0.
    if (profile::readWinIniInt(section, state::winini::kDrvInit, 0) != 0) {
        protocol.initialisationSequence();
        profile::writeWinIniText(section, state::winini::kDrvInit, "0");
    }
    if (profile::readWinIniInt(section, state::winini::kDrvCmd, 0) != 0) {
        workOffMailbox(file, protocol);
        profile::writeWinIniText(section, state::winini::kDrvCmd, "0");
    }
    if (profile::readWinIniInt(section, state::winini::kDrvDrv, 0) != 0) {
        protocol.refreshSequence();
        profile::writeWinIniText(section, state::winini::kDrvDrv, "0");
    }
}

}  // namespace kvx::monitor
