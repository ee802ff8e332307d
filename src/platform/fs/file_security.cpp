/*
 * Records a DACL per file or folder name in a text store in the machine root, one line per
 * case-folded Windows path with the DACL in SDDL form. Every read loads and parses the whole
 * store. setFileDacl takes the store's lock, reloads, replaces one entry and rewrites the whole
 * file through replaceFile. Lookups answer only while a host file of that name exists; host
 * permissions are never changed.
 */
#include "platform/fs/file_security.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/base/last_error.h"
#include "platform/fs/host_file.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/fs/windows_path.h"

namespace kvx::platform {

namespace {

std::filesystem::path storeFile() { return machineRoot() / ".kvx" / "file_security.txt"; }

// One line per file: the case-folded Windows path, a tab, the DACL in SDDL form.
std::map<std::string, security::Dacl> load() {
    std::map<std::string, security::Dacl> entries;
    auto text = detail::readWholeFile(storeFile());
    if (!text) return entries;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string_view line(text->data() + start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        // Lines with no tab are skipped.
        if (tab == std::string_view::npos) continue;
        // An entry whose SDDL does not parse is dropped rather than failing the load; a later line
        // for the same key wins.
        if (auto dacl = security::fromSddl(line.substr(tab + 1))) entries[std::string(line.substr(0, tab))] = *dacl;
    }
    return entries;
}

std::string keyOf(std::string_view windowsPath) { return detail::caseFoldedKey(detail::parseWindowsPath(windowsPath)); }

bool exists(std::string_view windowsPath) {
    std::error_code error;
    return std::filesystem::exists(hostPath(windowsPath), error);
}

}  // namespace

std::optional<std::optional<security::Dacl>> getFileDacl(std::string_view windowsPath) {
    if (!exists(windowsPath)) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    auto entries = load();
    auto it = entries.find(keyOf(windowsPath));
    // An existing file with no record gives an engaged outer optional holding an empty inner one;
    // only a missing file gives an empty outer one.
    if (it == entries.end()) return std::optional<security::Dacl>{};
    return std::optional<security::Dacl>{it->second};
}

bool setFileDacl(std::string_view windowsPath, const security::Dacl& dacl) {
    if (!exists(windowsPath)) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(storeFile().parent_path(), error);
    detail::ShortLock lock(storeFile().parent_path() / "file_security.lock");
    auto entries = load();
    // Setting a DACL for an already recorded path replaces its entry.
    entries[keyOf(windowsPath)] = dacl;
    std::string text;
    // The std::map writes the lines sorted by key, so the file's order does not depend on the
    // order of the calls.
    for (const auto& [path, entry] : entries) text += path + "\t" + security::toSddl(entry) + "\n";
    if (!detail::replaceFile(storeFile(), text, std::nullopt)) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, security::Dacl>> recordedFileDacls() {
    auto entries = load();
    // The map's order gives the path-sorted result.
    return {entries.begin(), entries.end()};
}

}  // namespace kvx::platform
