// Whole-file reads and replacements on the host, for the layer's own small files (profile
// files, the attribute store). Not a public interface of the layer.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::platform::detail {

// The file's bytes; std::nullopt when it is missing or cannot be read as a regular file.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

// Replaces (or creates) `file` with `bytes` so that a concurrent reader sees either the
// old or the new contents, never a mix: the bytes go to a temporary file in the same folder,
// which is then renamed over `file`. The new file gets `keepMode` when given (the mode of
// the file it replaces), otherwise 0666 less the umask. Returns false, leaving `file` as it
// was, when any step fails.
bool replaceFile(const std::filesystem::path& file, std::string_view bytes, std::optional<mode_t> keepMode);

// An exclusive advisory lock held for a short read-modify-write, released on destruction.
// `target` is a folder or a lock file (created when missing).
class ShortLock {
public:
    explicit ShortLock(const std::filesystem::path& target);
    ~ShortLock();
    ShortLock(const ShortLock&) = delete;
    ShortLock& operator=(const ShortLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace kvx::platform::detail
