/*
 * Shares notification-area buttons between processes through a folder under the machine root. Each
 * button is one file: its name holds a nanosecond timestamp, the owning pid and the icon id, and
 * its content is the button's UTF-8 text. addTrayButton and removeTrayButton act only on the
 * calling process's files. TrayToolbar reads every file into a snapshot in name order, which is
 * creation order because the timestamps are fixed-width. It can delete a button's file by its
 * index in that snapshot, which changes only on repaint.
 */
#include "platform/ui/notification_area.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "platform/fs/machine_root.h"

namespace kvx::platform::ui {

namespace fs = std::filesystem;

namespace {

fs::path areaFolder() { return machineRoot() / ".kvx" / "notification_area"; }

struct FileName {
    int pid = 0;
    int iconId = 0;
};

// "<20-digit nanoseconds>-<pid>-<icon id>"
std::optional<FileName> parseName(const std::string& name) {
    // Only the spans after the first and second dash are checked, and each must be a whole decimal
    // int with nothing left over: "…-12-3" gives pid 12 and icon 3, while "…-12-3x", or a name
    // with fewer than two dashes, is rejected.
    std::size_t first = name.find('-');
    std::size_t second = first == std::string::npos ? std::string::npos : name.find('-', first + 1);
    if (second == std::string::npos) return std::nullopt;
    FileName parsed;
    const char* begin = name.data();
    auto pid = std::from_chars(begin + first + 1, begin + second, parsed.pid);
    auto icon = std::from_chars(begin + second + 1, begin + name.size(), parsed.iconId);
    if (pid.ec != std::errc{} || pid.ptr != begin + second || icon.ec != std::errc{} ||
        icon.ptr != begin + name.size()) {
        return std::nullopt;
    }
    return parsed;
}

std::vector<std::string> sortedNames() {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec and ends the loop at once, giving an empty list rather than an
    // exception; names that do not parse are skipped.
    for (const fs::directory_entry& entry : fs::directory_iterator(areaFolder(), ec)) {
        std::string name = entry.path().filename().string();
        if (parseName(name)) names.push_back(name);
    }
    // Plain string order is time order only because every timestamp has the same 20 digits.
    std::sort(names.begin(), names.end());
    return names;
}

std::string suffixOf(int pid, int iconId) { return "-" + std::to_string(pid) + "-" + std::to_string(iconId); }

}  // namespace

bool addTrayButton(int iconId, std::string_view text) {
    // Any earlier file for this process and icon is removed first, so each icon keeps a single
    // button file.
    removeTrayButton(iconId);
    std::error_code ec;
    fs::create_directories(areaFolder(), ec);
    if (ec) return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char stamp[32];
    // Nanoseconds since the epoch, zero-padded to 20 digits so that names sort by time.
    std::snprintf(stamp, sizeof stamp, "%020lld", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    const std::string name = stamp + suffixOf(static_cast<int>(::getpid()), iconId);
    // Written beside and renamed into place, so a reader never sees half a text.
    const fs::path temporary = areaFolder() / ("." + name);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    fs::rename(temporary, areaFolder() / name, ec);
    // If the rename fails, the temporary file is removed and the call reports failure.
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

void removeTrayButton(int iconId) {
    const std::string suffix = suffixOf(static_cast<int>(::getpid()), iconId);
    for (const std::string& name : sortedNames()) {
        // The suffix's leading dash keeps pid 12 from matching a file of pid 112: "…-112-1" does
        // not end with "-12-1".
        if (name.ends_with(suffix)) {
            std::error_code ec;
            fs::remove(areaFolder() / name, ec);
        }
    }
}

std::optional<TrayToolbar> TrayToolbar::find() {
    std::error_code ec;
    // No folder means no toolbar at all; an empty folder gives a toolbar with no buttons.
    if (!fs::is_directory(areaFolder(), ec)) return std::nullopt;
    TrayToolbar toolbar;
    toolbar.repaint();
    return toolbar;
}

void TrayToolbar::repaint() {
    // The list is rebuilt from scratch, so indexes refer only to the latest listing.
    buttons_.clear();
    for (const std::string& name : sortedNames()) {
        std::ifstream in(areaFolder() / name, std::ios::binary);
        if (!in) continue;  // deleted meanwhile
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // sortedNames kept only names that parse, so this optional holds a value.
        FileName parsed = *parseName(name);
        buttons_.push_back({name, TrayButton{parsed.pid, parsed.iconId, utf8ToUtf16(text)}});
    }
}

std::optional<TrayButton> TrayToolbar::button(std::size_t index) const {
    if (index >= buttons_.size()) return std::nullopt;
    return buttons_[index].button;
}

std::u16string TrayToolbar::readText(std::size_t index, std::size_t maxBytes) const {
    if (index >= buttons_.size()) return {};
    const std::u16string& text = buttons_[index].button.text;
    // maxBytes counts bytes of UTF-16, two per code unit, and an odd byte is dropped: 7 bytes
    // gives at most 3 units.
    return text.substr(0, std::min(text.size(), maxBytes / 2));
}

bool TrayToolbar::deleteButton(std::size_t index) {
    if (index >= buttons_.size()) return false;
    std::error_code ec;
    // The entry leaves the snapshot even when the file could not be removed, so every later index
    // shifts down by one; the result is true only for a removal without error.
    const bool removed = fs::remove(areaFolder() / buttons_[index].file, ec);
    buttons_.erase(buttons_.begin() + static_cast<std::ptrdiff_t>(index));
    return removed && !ec;
}

}  // namespace kvx::platform::ui
