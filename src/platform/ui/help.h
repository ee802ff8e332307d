// The system help (WinHelp): a request names the help file, a command and its data. The
// help files lie outside this system; requests are recorded so that callers can be checked.
#pragma once

#include <string>
#include <vector>

#include "platform/com/types.h"

namespace kvx::platform::ui {

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_CONTEXTMENU = 0x000A;
inline constexpr UINT HELP_WM_HELP = 0x000C;

struct HelpRequest {
    std::u16string file;
    UINT command = 0;
    std::vector<DWORD> data;  // HELP_CONTEXT: the context; the map commands: the id pairs
};

void WinHelp(std::u16string_view file, UINT command, std::vector<DWORD> data);
// Every request of this process, oldest first.
std::vector<HelpRequest>& helpRequests();

}  // namespace kvx::platform::ui
