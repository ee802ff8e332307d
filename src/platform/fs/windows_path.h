// A Windows path taken apart: which top folder of the machine root it lives in (a drive or
// the network) and its components after "." and ".." are resolved. Shared by the path
// mapping and the attribute store so both agree on what names one file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::detail {

struct ParsedWindowsPath {
    // Folder under the machine root: "drive_c" ... "drive_z", or "unc" for \\server\share.
    std::string top;
    // Canonical drive or network prefix: "C:" or "\\" .
    std::string prefix;
    std::vector<std::string> components;
};

// Never fails: anything that is not a drive or network path is taken against C:\. The
// input ends at its first NUL, as the platform's C strings do. ".." never climbs above the
// drive (or network) root, so no input names a host file outside the machine root.
ParsedWindowsPath parseWindowsPath(std::string_view windowsPath);

// "c:\program files (x86)\varq": the parsed path lower-cased (ASCII letters), for keys
// that must not depend on letter case.
std::string caseFoldedKey(const ParsedWindowsPath& path);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace kvx::platform::detail
