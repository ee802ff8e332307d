/*
 * Reaches a host folder from the machine through a directory symlink named drive_<letter> under
 * the machine root.
 */
#include "apps/setup/medium_drive.h"

#include "platform/fs/machine_root.h"

namespace kvx::setup {

namespace fs = std::filesystem;

std::string mapMediumDrive(const fs::path& medium) {
    std::error_code ec;
    const fs::path target = fs::canonical(medium, ec);
    if (ec || !fs::is_directory(target, ec)) return {};
    for (char letter = 'd'; letter <= 'z'; ++letter) {
        const fs::path drive = platform::machineRoot() / (std::string("drive_") + letter);
        // For 'f' this gives "F:\", since 'f' - 'a' + 'A' is 'F'.
        const std::string root = std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":\\";
        // A link to another folder belongs to another drive and is skipped; comparing canonical
        // paths lets a link made earlier match.
        if (fs::is_symlink(drive, ec)) {
            if (fs::canonical(drive, ec) == target) return root;
            continue;
        }
        if (fs::exists(drive, ec)) continue;
        // If the link cannot be made, the next letter is tried.
        fs::create_directory_symlink(target, drive, ec);
        if (!ec) return root;
    }
    return {};
}

}  // namespace kvx::setup
