/*
 * Records each WinHelp call in one process-wide list, traced at verbose level, instead of showing
 * any help.
 */
#include "platform/ui/help.h"

#include "platform/base/codepage.h"
#include "platform/base/trace.h"

namespace kvx::platform::ui {

std::vector<HelpRequest>& helpRequests() {
    // A function-local static: created on first use and kept for the whole process.
    static std::vector<HelpRequest> requests;
    return requests;
}

void WinHelp(std::u16string_view file, UINT command, std::vector<DWORD> data) {
    tracef(kTraceLevelVerbose, "help: %s command %u\n", utf16ToUtf8(file).c_str(), command);
    helpRequests().push_back({std::u16string(file), command, std::move(data)});
}

}  // namespace kvx::platform::ui
