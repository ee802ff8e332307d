/*
 * Keeps the day state of the consumables notices in the [DRVSET] section of the shared state file,
 * and starts a browser on the supplies page. runDayCheck clears the toner-low and order flags once
 * for each new date, the dismiss and mark functions set them to 1, and the query functions read
 * them, so a set flag lasts until the date changes. The browser is found through the App Paths
 * entries under HKEY_LOCAL_MACHINE.
 */
#include "monitor/app/notices.h"

#include <ctime>

#include "common/shared_state.h"
#include "platform/base/sysinfo.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"

namespace kvx::monitor {

namespace {

namespace ds = state::drvset;
namespace profile = platform::profile;
namespace registry = platform::registry;

// App Paths keys whose Path value holds the browser's folder.
constexpr std::string_view kIexploreKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
constexpr std::string_view kNetscapeKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Netscape.exe";
constexpr std::string_view kPathValue = "Path";
// Registry reads of Path are capped at 260 characters.
constexpr std::size_t kPathCapacity = 260;
constexpr std::string_view kFixedBrowser = "\"C:\\Program Files\\Internet Explorer\\Iexplore.exe\"";

}  // namespace

LocalDate hostLocalDate() {
    std::tm now = platform::localTimeNow();
    // std::tm counts years from 1900 and months from 0, so both are shifted to give a calendar
    // year and a month from 1 to 12.
    return {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

bool runDayCheck(std::string_view file, const LocalDate& today) {
    LocalDate recorded{profile::readInt(file, ds::kSection, ds::kYear, 0), profile::readInt(file, ds::kSection, ds::kMonth, 0),
                       profile::readInt(file, ds::kSection, ds::kDay, 0)};
    // A missing record reads as 0-0-0, which never matches a date from hostLocalDate, so the first
    // start rewrites it.
    if (recorded.year == today.year && recorded.month == today.month && recorded.day == today.day) return false;
    profile::writeText(file, ds::kSection, ds::kYear, std::to_string(today.year));
    profile::writeText(file, ds::kSection, ds::kMonth, std::to_string(today.month));
    profile::writeText(file, ds::kSection, ds::kDay, std::to_string(today.day));
    // Only a changed date clears the two flags; repeated starts on the same day keep them.
    profile::writeText(file, ds::kSection, ds::kTonerLow, "0");
    profile::writeText(file, ds::kSection, ds::kPopupOrder, "0");
    return true;
}

bool tonerLowDismissedToday(std::string_view file) { return profile::readInt(file, ds::kSection, ds::kTonerLow, 0) != 0; }

void dismissTonerLow(std::string_view file) {
    // Reading first skips the write when the flag is already nonzero.
    if (!tonerLowDismissedToday(file)) profile::writeText(file, ds::kSection, ds::kTonerLow, "1");
}

// Only the exact value 1 counts as opened, whereas any nonzero toner-low value counts as
// dismissed.
bool orderPageOpenedToday(std::string_view file) { return profile::readInt(file, ds::kSection, ds::kPopupOrder, 0) == 1; }

void markOrderPageOpened(std::string_view file) { profile::writeText(file, ds::kSection, ds::kPopupOrder, "1"); }

std::string suppliesPageCommandLine(std::string_view address) {
    if (auto path = registry::readString(registry::Hive::LocalMachine, kIexploreKey, kPathValue, kPathCapacity)) {
        // The entry ends with ";", which goes.
        std::string command = *path;
        // Example: a Path of "C:\IE;" becomes "C:\IE", giving "C:\IE\Iexplore.exe <address>".
        if (!command.empty()) command.pop_back();
        return command + "\\Iexplore.exe " + std::string(address);
    }
    if (auto path = registry::readString(registry::Hive::LocalMachine, kNetscapeKey, kPathValue, kPathCapacity)) {
        // Netscape's Path is used as read, with no character removed.
        return *path + "\\Netscape.exe " + std::string(address);
    }
    // In all three forms the address is appended unquoted after a single space.
    return std::string(kFixedBrowser) + " " + std::string(address);
}

bool openSuppliesPage(std::string_view address, platform::shell::ProgramStarter& starter) {
    // A return above 31 counts as started; any value of 31 or below gives false.
    return starter.winExec(suppliesPageCommandLine(address), platform::shell::kShowNormal) > 31;
}

}  // namespace kvx::monitor
