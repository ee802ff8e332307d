/*
 * Implements the profile reads and writes on top of the INI text functions. A read converts the
 * names from UTF-8 or UTF-16 to code page 936, reads the whole file, cooks the value it finds and
 * cuts it to the capacity before converting it back. A write first checks the names, then hands
 * rewrite a change function built from setValue or setValues. rewrite checks the folder, takes the
 * folder's lock, reads the current bytes ("" for a missing file), applies the change and replaces
 * the file. Each failing write sets the last error. The win.ini calls pass winIniPath() to the
 * narrow calls.
 */
#include "platform/profile/profile.h"

#include <sys/stat.h>

#include <functional>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/fs/host_file.h"
#include "platform/fs/paths.h"
#include "platform/profile/ini_text.h"

namespace kvx::platform::profile {

namespace fs = std::filesystem;

namespace {

// The value in code page 936 bytes, cooked as the read returns it; std::nullopt when the
// file, section or key is missing.
std::optional<std::string> lookUp(std::string_view file, std::string_view section, std::string_view key) {
    // The whole file is read again on every lookup and nothing is cached, so each read sees the
    // file as it is at that moment.
    auto bytes = detail::readWholeFile(hostPath(file));
    if (!bytes) return std::nullopt;
    auto raw = ini::findRawValue(*bytes, section, key);
    if (!raw) return std::nullopt;
    return std::string(ini::cookValue(*raw));
}

// capacity counts a terminator slot: a capacity of 10 leaves 9 characters, and a capacity of 0
// leaves 0 instead of wrapping around.
std::size_t room(std::size_t capacity) { return capacity == 0 ? 0 : capacity - 1; }

std::u16string cutWide(std::u16string text, std::size_t capacity) {
    std::size_t keep = room(capacity);
    // Example: with a capacity of 4, 3 units are kept; if unit 2 is a high surrogate, keep drops
    // to 2 so the pair stays whole.
    if (text.size() <= keep) return text;
    // A surrogate pair is one character: cut before it rather than through it.
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
    text.resize(keep);
    return text;
}

// Replaces the file with what `change` makes of its bytes ("" for a missing file).
bool rewrite(std::string_view file, const std::function<std::string(const std::string&)>& change) {
    fs::path host = hostPath(file);
    fs::path folder = host.parent_path();
    std::error_code ec;
    // The platform does not create missing folders for a profile file.
    if (!fs::is_directory(folder, ec)) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Writers of one folder take turns, so two writers of different keys never lose one
    // another's value; readers never wait.
    detail::ShortLock lock(folder);
    // mode stays empty for a missing file, and the check after the change relies on that to tell a
    // new file from an existing one.
    struct stat info {};
    std::optional<mode_t> mode;
    std::string bytes;
    if (::stat(host.c_str(), &info) == 0) {
        // A directory, a non-regular file or a file with no write bit at all is refused as access
        // denied, before anything is read.
        if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        auto existing = detail::readWholeFile(host);
        if (!existing) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        bytes = std::move(*existing);
        // The permission bits are kept so that the replacement gets the same mode as the old file.
        mode = info.st_mode & 07777;
    }
    std::string updated = change(bytes);
    // An existing file that would come out byte-identical, such as a key set to its current value,
    // is not replaced; a missing file is always created.
    if (mode && updated == bytes) return true;
    if (!detail::replaceFile(host, updated, mode)) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool write(std::string_view file, const std::string& section, const std::string& key, const std::string& value) {
    // Only the names are checked; the value is never refused, because writableValue cleans it
    // instead.
    if (!ini::writableSectionName(section) || !ini::writableKeyName(key)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The change runs under the folder lock on bytes read under that lock, so it starts from the
    // file's latest content.
    return rewrite(file, [&](const std::string& bytes) {
        return ini::setValue(bytes, section, key, ini::writableValue(value));
    });
}

}  // namespace

std::string readText(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view fallback, std::size_t capacity) {
    if (auto value = lookUp(file, utf8ToCp936(section), utf8ToCp936(key))) {
        // The cut is made in code page 936 bytes before converting, so a double-byte character is
        // never split: with a capacity of 4, "ab" followed by one double-byte character keeps only
        // "ab".
        return cp936ToUtf8(std::string_view(*value).substr(0, ini::prefixLength(*value, room(capacity))));
    }
    std::string narrow = utf8ToCp936(fallback);
    // A fallback that fits is returned as it was given, without the round trip through the code
    // page; only an oversized one is converted and cut.
    if (narrow.size() <= room(capacity)) return std::string(fallback);
    return cp936ToUtf8(std::string_view(narrow).substr(0, ini::prefixLength(narrow, room(capacity))));
}

std::u16string readTextW(std::string_view file, std::u16string_view section, std::u16string_view key,
                         std::u16string_view fallback, std::size_t capacity) {
    if (auto value = lookUp(file, utf16ToCp936(section), utf16ToCp936(key))) {
        // The wide cut counts UTF-16 units after conversion, not code page bytes.
        return cutWide(cp936ToUtf16(*value), capacity);
    }
    return cutWide(std::u16string(fallback), capacity);
}

int readInt(std::string_view file, std::string_view section, std::string_view key, int fallback) {
    auto value = lookUp(file, utf8ToCp936(section), utf8ToCp936(key));
    return value ? ini::leadingInteger(*value) : fallback;
}

bool writeText(std::string_view file, std::string_view section, std::string_view key, std::string_view value) {
    return write(file, utf8ToCp936(section), utf8ToCp936(key), utf8ToCp936(value));
}

bool writeTexts(std::string_view file, std::string_view section,
                const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string narrowSection = utf8ToCp936(section);
    std::vector<std::pair<std::string, std::string>> narrow;
    narrow.reserve(entries.size());
    // Every name is converted and checked before anything is written; once a check fails, writable
    // stays false and the remaining entries are still converted.
    bool writable = ini::writableSectionName(narrowSection);
    for (const auto& [key, value] : entries) {
        narrow.emplace_back(utf8ToCp936(key), ini::writableValue(utf8ToCp936(value)));
        writable = writable && ini::writableKeyName(narrow.back().first);
    }
    if (!writable) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // All entries go into one lock and one replacement, so a reader never sees only some of them
    // set.
    return rewrite(file, [&](const std::string& bytes) { return ini::setValues(bytes, narrowSection, narrow); });
}

bool writeTextW(std::string_view file, std::u16string_view section, std::u16string_view key,
                std::u16string_view value) {
    return write(file, utf16ToCp936(section), utf16ToCp936(key), utf16ToCp936(value));
}

std::string readWinIniText(std::string_view section, std::string_view key, std::string_view fallback,
                           std::size_t capacity) {
    return readText(winIniPath(), section, key, fallback, capacity);
}

int readWinIniInt(std::string_view section, std::string_view key, int fallback) {
    return readInt(winIniPath(), section, key, fallback);
}

bool writeWinIniText(std::string_view section, std::string_view key, std::string_view value) {
    return writeText(winIniPath(), section, key, value);
}

}  // namespace kvx::platform::profile
