/*
 * Keeps a named event as a marker file under the machine root: setting creates the file, resetting
 * removes it, and the query checks only that the path exists.
 */
#include "platform/process/named_event.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/machine_root.h"
#include "platform/process/named_object.h"

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

fs::path markerOf(std::string_view name) {
    return machineRoot() / ".kvx" / "event" / (detail::namedObjectFileName(name) + ".set");
}

}  // namespace

bool resetNamedEvent(std::string_view name) {
    std::error_code ec;
    fs::remove(markerOf(name), ec);
    // Removing a marker that is absent sets no error, so resetting an event that is not set still
    // succeeds.
    return !ec;
}

bool setNamedEvent(std::string_view name) {
    const fs::path marker = markerOf(name);
    std::error_code ec;
    fs::create_directories(marker.parent_path(), ec);
    // O_NOFOLLOW makes open fail rather than follow a link left at the marker path.
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool namedEventIsSet(std::string_view name) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(markerOf(name), ec));
}

}  // namespace kvx::platform
