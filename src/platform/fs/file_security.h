// DACLs of files and folders (GetNamedSecurityInfo / SetNamedSecurityInfo with
// DACL_SECURITY_INFORMATION), kept per file in the machine root (<root>/.kvx/file_security.ini,
// one line per file keyed by its case-folded Windows path, the DACL in SDDL form) so that any
// process, and a test, reads what was granted. A file or folder never given a DACL has none
// (everyone full access, as far as this host is concerned); host permissions are not changed.
// The record is by name: it answers only while a file of that name exists, and a file
// deleted and made again under the same name finds its old DACL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/security.h"

namespace kvx::platform {

// The DACL of an existing file or folder: nullopt inside for one without a DACL. The outer
// optional is empty, with ERROR_FILE_NOT_FOUND as last error, when the file does not exist.
std::optional<std::optional<security::Dacl>> getFileDacl(std::string_view windowsPath);

// Replaces the DACL of an existing file or folder. False (ERROR_FILE_NOT_FOUND, or the error
// of writing the store) otherwise.
bool setFileDacl(std::string_view windowsPath, const security::Dacl& dacl);

// Every recorded DACL: (case-folded Windows path, DACL), sorted by path.
std::vector<std::pair<std::string, security::Dacl>> recordedFileDacls();

}  // namespace kvx::platform
