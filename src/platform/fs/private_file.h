// A working file readable and writable by its owner only, for what a program keeps for a
// moment in a shared folder (a page on its way to the printer). Created anew: whatever lies
// at the name (a file of another job, a link planted by someone else) is removed first and
// never followed, and the new file is made exclusively with mode 0600.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace kvx::platform {

class PrivateFile {
public:
    enum class Mode { Create, Append };
    // Create: a new, empty file at `file` (see above). Append: opens a file made by Create
    // for appending; a link at the name is not followed. `ok()` says whether it is open.
    PrivateFile(const std::filesystem::path& file, Mode mode);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    bool ok() const { return fd_ >= 0 && !failed_; }
    // Writes every byte; false (and stays false) when the disk took fewer.
    bool write(std::span<const std::uint8_t> bytes);
    // Closes the file; false when a write or the close failed.
    bool close();
    // The system's error (errno) of the first thing that failed: the open, a write or the
    // close; 0 while nothing failed.
    int error() const { return error_; }

private:
    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;
};

// Removes the file at `file` if there is one (a link, not its target); never throws.
void removeWorkingFile(const std::filesystem::path& file);

}  // namespace kvx::platform
