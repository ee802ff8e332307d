/*
 * Reports and changes read-only, hidden and system attributes by splitting them between the host
 * and a store file. A file's read-only state lives in its write permission bits, while hidden,
 * system and a folder's read-only bit live in the store, keyed by the case-folded Windows path.
 * Readers load the whole store each time. Writers take the store's lock, reload, change one entry
 * and rewrite the whole file with replaceFile, so a reader never sees a half-written store.
 */
#include "platform/fs/file_attributes.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/base/last_error.h"
#include "platform/fs/host_file.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/fs/windows_path.h"

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

// Only these bits of a file are kept in the store; a file's read-only state comes from its
// permissions instead.
constexpr std::uint32_t kFileOwnBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr std::uint32_t kFolderOwnBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

fs::path storeFolder() { return machineRoot() / ".kvx"; }
fs::path storeFile() { return storeFolder() / "attributes"; }

using Store = std::map<std::string, std::uint32_t>;

// A missing or unreadable store yields an empty map, which makes every path report no kept bits.
Store loadStore() {
    Store store;
    auto bytes = detail::readWholeFile(storeFile());
    if (!bytes) return store;
    std::size_t pos = 0;
    while (pos < bytes->size()) {
        std::size_t end = bytes->find('\n', pos);
        // A last line without a trailing newline is still read.
        if (end == std::string::npos) end = bytes->size();
        std::string_view line(bytes->data() + pos, end - pos);
        pos = end + 1;
        auto tab = line.find('\t');
        // Lines with no tab or an empty bits field are skipped rather than failing the whole load.
        if (tab == std::string_view::npos || tab == 0) continue;
        std::string bits(line.substr(0, tab));
        char* parsedEnd = nullptr;
        unsigned long value = std::strtoul(bits.c_str(), &parsedEnd, 16);
        // The bits must parse completely as hexadecimal, so "00000006" gives 6 and "6x" is
        // skipped; a later line for the same key overwrites an earlier one.
        if (parsedEnd == bits.c_str() || *parsedEnd != '\0') continue;
        store[std::string(line.substr(tab + 1))] = static_cast<std::uint32_t>(value);
    }
    return store;
}

bool saveStore(const Store& store) {
    std::string bytes;
    for (const auto& [key, bits] : store) {
        char hex[16];
        // "%08x\t" writes at most 9 characters plus the terminator, which fits the 16-byte buffer;
        // the map writes the lines sorted by key.
        std::snprintf(hex, sizeof hex, "%08x\t", static_cast<unsigned>(bits));
        bytes += hex;
        bytes += key;
        bytes += '\n';
    }
    return detail::replaceFile(storeFile(), bytes, std::nullopt);
}

std::string storeKey(std::string_view windowsPath) {
    return detail::caseFoldedKey(detail::parseWindowsPath(windowsPath));
}

// Updates one entry under the store's lock, so concurrent setters do not lose each other.
bool updateStore(const std::string& key, std::uint32_t bits) {
    std::error_code ec;
    // The folder must exist before the lock file inside it can be created; an error here shows up
    // as the lock not being held.
    fs::create_directories(storeFolder(), ec);
    detail::ShortLock lock(storeFolder() / "attributes.lock");
    if (!lock.held()) return false;
    Store store = loadStore();
    auto found = store.find(key);
    // Zero bits mean no entry at all, so clearing erases the line instead of storing 0.
    if (bits == 0) {
        if (found == store.end()) return true;
        store.erase(found);
    } else {
        // An unchanged value returns without rewriting the store.
        if (found != store.end() && found->second == bits) return true;
        store[key] = bits;
    }
    return saveStore(store);
}

}  // namespace

std::optional<std::uint32_t> getFileAttributes(std::string_view windowsPath) {
    struct stat info {};
    if (::stat(hostPath(windowsPath).c_str(), &info) != 0) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    Store store = loadStore();
    auto found = store.find(storeKey(windowsPath));
    std::uint32_t kept = found == store.end() ? 0 : found->second;
    // A folder reports the directory bit plus its kept bits, e.g. kept 0x03 gives 0x13.
    if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (kept & kFolderOwnBits);
    std::uint32_t attributes = kept & kFileOwnBits;
    // Read-only means every write bit is clear. A file with mode 0444 and kept bits 0x02 reports
    // 0x03.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    // With no bits set, the file reports FILE_ATTRIBUTE_NORMAL (0x80) rather than 0.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool setFileAttributes(std::string_view windowsPath, std::uint32_t attributes) {
    fs::path host = hostPath(windowsPath);
    struct stat info {};
    if (::stat(host.c_str(), &info) != 0) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::string key = storeKey(windowsPath);
    // The key is checked before anything changes, so a rejected path leaves both the permissions
    // and the store untouched.
    for (char c : key) {
        // Control characters are not valid in Windows names and would break the store's lines.
        if (static_cast<unsigned char>(c) < 0x20) {
            setLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    bool folder = S_ISDIR(info.st_mode);
    if (!folder) {
        mode_t mode = info.st_mode & 07777;
        // Setting read-only clears all three write bits (0664 becomes 0444). Clearing it gives
        // back only the owner's write bit (0444 becomes 0644).
        mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH})
                                                              : (mode | S_IWUSR);
        // chmod runs only when the mode really changes.
        if (wanted != mode && ::chmod(host.c_str(), wanted) != 0) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    // Masking drops unrelated bits, so FILE_ATTRIBUTE_NORMAL (0x80) masks to 0 and erases the
    // path's entry.
    if (!updateStore(key, attributes & (folder ? kFolderOwnBits : kFileOwnBits))) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// A store update failure is ignored here, since the caller has already deleted the file.
void forgetFileAttributes(std::string_view windowsPath) { updateStore(storeKey(windowsPath), 0); }

}  // namespace kvx::platform
