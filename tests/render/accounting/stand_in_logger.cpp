// A stand-in for the audit logger: it copies the job record it finds in [PRINT] of the USB
// build's shared state file to "C:\stand_in_logger.txt" (one "key=value" line per key, one
// block per run, appended), so a test can see what the logger would have read.
#include <fstream>
#include <string>
#include <string_view>

#include "common/build_profile.h"
#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

int main() {
    namespace pr = kvx::state::print;
    const std::string file = kvx::state::sharedStatePath(kvx::usbProfile());
    std::ofstream out(kvx::platform::hostPath("C:\\stand_in_logger.txt"), std::ios::binary | std::ios::app);
    out << "[run]\n";
    for (std::string_view key : {pr::kDocumentName, pr::kUserName, pr::kComputerName, pr::kPrintTime, pr::kPageNum,
                                 pr::kCopies, pr::kPrintResult}) {
        out << key << '=' << kvx::platform::profile::readText(file, pr::kSection, key, "<missing>", 300) << '\n';
    }
    return 0;
}
