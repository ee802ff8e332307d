// The print-log folder named on the command line, made usable before the install writes
// anything: a missing folder is made (as a person makes one in the folder browser); a
// file, or a folder that cannot be written, is refused.
#pragma once

#include <optional>
#include <string>

namespace kvx::setup {

// nullopt when `folder` (a Windows path) is a folder that takes files now; otherwise the
// reason it cannot hold the audit database.
std::optional<std::string> makeLogFolderUsable(const std::string& folder);

}  // namespace kvx::setup
