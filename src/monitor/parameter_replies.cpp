/*
 * Stores parameter reply records in the shared state file. A table maps each record code to its
 * key in the get section. storeParameterRecord writes the value after the last "=" under that key.
 * For the settings codes 200 to 204 it also writes the converted index or flag into the set
 * section. Codes 300 and 500 hand back toner and drum figures to the caller. storeVersionRecord
 * splits the version record into the firmware and OPL versions.
 */
#include "monitor/parameter_replies.h"

#include <array>
#include <climits>

#include "common/shared_state.h"
#include "platform/profile/profile.h"

namespace kvx::monitor {

namespace {

namespace get = state::drvget;
namespace set = state::drvset;
using platform::profile::writeText;

struct ParameterKey {
    int code;
    std::string_view key;
};

// A code missing from these 24 entries is not a parameter code, and storeParameterRecord returns
// std::nullopt for it.
constexpr std::array<ParameterKey, 24> kParameterKeys{{
    {200, get::kSleepMode},
    {201, get::kCassettePaper},
    {202, get::kTonerOutError},
    {203, get::kFeedOffset},
    {204, get::kScanOffset},
    {205, get::kInstalledMemory},
    {206, get::kAvailableMemory},
    {300, get::kTonerRemain},
    {301, get::kTonerPartNumber},
    {400, get::kTotalPages},
    {401, get::kJamCounts},
    {402, get::kGenuineTonerCount},
    {403, get::kNonGenuineTonerCount},
    {404, get::kGenuineToner},
    {500, get::kOPCRemain},
    {501, get::kOPCPartNumber},
    {600, get::kRunPaperSource},
    {601, get::kRunPaperSize},
    {602, get::kHostName},
    {700, get::kUsbID},
    {701, get::kCommMode},
    {702, get::kModelID},
    {703, get::kConFWDate},
    {704, get::kEngFWVer},
}};

// False for empty text.
bool startsWithEither(std::string_view text, char upper, char lower) {
    return !text.empty() && (text.front() == upper || text.front() == lower);
}

}  // namespace

std::string_view afterLastEquals(std::string_view value) {
    // rfind takes the last "=", so "a=b=c" gives "c".
    auto equals = value.rfind('=');
    return equals == std::string_view::npos ? value : value.substr(equals + 1);
}

int leadingNumber(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    // At most one sign is read. A lone "-" gives 0.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Clamping at each step keeps the long long from overflowing and the cast in range.
        // "99999999999" gives 2147483647, and with a minus sign it gives -2147483647.
        value = std::min<long long>(value * 10 + (text[at] - '0'), INT_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

int sleepModeIndex(std::string_view value) {
    // For example, "Off" gives index 0, "60" gives 4, "45" gives 1, and "" reads as 0 minutes and
    // gives 0.
    int minutes = startsWithEither(value, 'O', 'o') ? 0 : leadingNumber(value);
    switch (minutes) {
        case 0: return 0;
        case 15: return 2;
        case 30: return 3;
        case 60: return 4;
        case 120: return 5;
        case 180: return 6;
        case 240: return 7;
        default: return 1;
    }
}

std::optional<StoredParameter> storeParameterRecord(const std::string& file, const ReplyEntry& entry) {
    const ParameterKey* found = nullptr;
    // A linear scan of the table; the codes are distinct, so at most one entry matches.
    for (const auto& candidate : kParameterKeys) {
        if (candidate.code == entry.code) found = &candidate;
    }
    if (found == nullptr) return std::nullopt;

    std::string_view value = afterLastEquals(entry.valueText());
    StoredParameter stored;
    // CommMode stores only a flag: "1" for a value starting with H, else "0". The raw text is not
    // kept, and no figures are returned.
    if (entry.code == 701) {
        writeText(file, get::kSection, get::kCommMode, startsWithEither(value, 'H', 'h') ? "1" : "0");
        return stored;
    }
    // The raw text is stored first, for every table code other than 701.
    writeText(file, get::kSection, found->key, value);
    switch (entry.code) {
        case 200:
            // For example, "SleepMode=30" reduces to "30" and stores index 3.
            writeText(file, set::kSection, set::kSleepMode, std::to_string(sleepModeIndex(value)));
            break;
        case 201:
            // Neither letter: the stored choice stays as it was.
            if (startsWithEither(value, 'L', 'l')) writeText(file, set::kSection, set::kCassettePaper, "1");
            if (startsWithEither(value, 'A', 'a')) writeText(file, set::kSection, set::kCassettePaper, "0");
            break;
        case 202:
            // S gives "1" and C gives "0"; any other first letter leaves the stored flag alone.
            if (startsWithEither(value, 'S', 's')) writeText(file, set::kSection, set::kTonerOutError, "1");
            if (startsWithEither(value, 'C', 'c')) writeText(file, set::kSection, set::kTonerOutError, "0");
            break;
        case 203:
            // Only the leading number is kept, so "-3mm" stores "-3".
            writeText(file, set::kSection, set::kFeedOffset, std::to_string(leadingNumber(value)));
            break;
        case 204:
            writeText(file, set::kSection, set::kScanOffset, std::to_string(leadingNumber(value)));
            break;
        // Only these two codes fill the returned figures; for every other code both stay empty.
        case 300: stored.tonerFigure = leadingNumber(value); break;
        case 500: stored.drumFigure = leadingNumber(value); break;
        default: break;
    }
    return stored;
}

void storeVersionRecord(const std::string& file, const ReplyEntry& entry) {
    // The OPL version is cut to its first three characters. A shorter value is kept whole.
    writeText(file, get::kSection, get::kFWVersion, afterLastEquals(entry.nameText()));
    writeText(file, get::kSection, get::kOPLVersion, afterLastEquals(entry.valueText()).substr(0, 3));
}

}  // namespace kvx::monitor
