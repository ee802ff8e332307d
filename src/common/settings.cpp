/*
 * Loads the per-installation settings from one INI file. Each key is read on its own and falls
 * back to defaultSettings() when it is missing or fails its form check, so one bad value resets
 * only its own field. readSetting does every read, and the is* predicates serve as its form checks
 * and as public validators. The USB ids are lowered after they pass the check.
 */
#include "common/settings.h"

#include <algorithm>
#include <cctype>

#include "platform/profile/profile.h"

namespace kvx {

namespace {

constexpr std::string_view kSettingsFile = "C:\\ProgramData\\VARQ\\kvx520.ini";

constexpr std::string_view kPrinterSection = "Printer";
constexpr std::string_view kSuppliesSection = "Supplies";
constexpr std::string_view kPasswordsSection = "Passwords";

constexpr std::string_view kUsbVendorIdKey = "UsbVendorId";
constexpr std::string_view kUsbProductIdKey = "UsbProductId";
constexpr std::string_view kDefaultAddressKey = "DefaultAddress";
constexpr std::string_view kWebAddressKey = "WebAddress";
constexpr std::string_view kInitialAdministratorKey = "InitialAdministrator";
constexpr std::string_view kInitialDatabaseKey = "InitialDatabase";

// Generous: the longest value is the web address, which readers cut at 259 characters anyway.
constexpr std::size_t kValueCapacity = 1024;

// A text no real value can take, so that "key missing" and "key empty" stay apart.
constexpr std::string_view kMissing = "\x01missing\x01";

// The cast to unsigned char keeps std::isxdigit defined for bytes above 0x7F, which a plain char
// would pass as negative values.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
// This is an explicit range rather than std::isdigit, so only the ASCII characters '0' to '9'
// count.
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Folds each byte with std::tolower. It runs after the form check, so "4B56" passes isUsbId and is
// stored as "4b56".
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The value of `key`, or `fallback` when it is missing or `accept` refuses it.
template <typename Accept>
std::string readSetting(std::string_view file, std::string_view section, std::string_view key,
                        const std::string& fallback, Accept accept) {
    // The sentinel default lets a missing key come back as kMissing while an empty key comes back
    // as "", which then goes to `accept`. An empty WebAddress is kept because its check accepts
    // anything, but an empty UsbVendorId fails isUsbId and gives the default.
    std::string value = platform::profile::readText(file, section, key, kMissing, kValueCapacity);
    if (value == kMissing || !accept(value)) return fallback;
    return value;
}

}  // namespace

bool isUsbId(std::string_view text) {
    // Needs exactly four hex digits in either case: "00Af" passes, while "4b5" and "4b56x" fail.
    return text.size() == 4 && std::all_of(text.begin(), text.end(), isHexDigit);
}

bool isInitialAdministratorPassword(std::string_view text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(), isDecimalDigit);
}

bool isDatabasePassword(std::string_view text) {
    // Rejects empty text and any "]" or ";" anywhere in it, so "ab;c" fails and the default is
    // used.
    return !text.empty() && text.find_first_of("];") == std::string_view::npos;
}

std::string settingsFilePath() { return std::string(kSettingsFile); }

Settings defaultSettings() {
    return Settings{
        .usbVendorId = "4b56",
        .usbProductId = "0520",
        .defaultPrinterAddress = "192.168.1.100",
        .suppliesWebAddress = "https://www.example.com/duorexa/supplies",
        .initialAdministratorPassword = "0000",
        .initialDatabasePassword = "30497712",
    };
}

Settings loadSettingsFrom(std::string_view file) {
    const Settings defaults = defaultSettings();
    Settings s;
    s.usbVendorId = lowerAscii(readSetting(file, kPrinterSection, kUsbVendorIdKey, defaults.usbVendorId, isUsbId));
    s.usbProductId =
        lowerAscii(readSetting(file, kPrinterSection, kUsbProductIdKey, defaults.usbProductId, isUsbId));
    s.defaultPrinterAddress =
        readSetting(file, kPrinterSection, kDefaultAddressKey, defaults.defaultPrinterAddress, isIpv4Address);
    s.suppliesWebAddress = readSetting(file, kSuppliesSection, kWebAddressKey, defaults.suppliesWebAddress,
                                       [](std::string_view) { return true; });
    s.initialAdministratorPassword = readSetting(file, kPasswordsSection, kInitialAdministratorKey,
                                                 defaults.initialAdministratorPassword,
                                                 isInitialAdministratorPassword);
    s.initialDatabasePassword = readSetting(file, kPasswordsSection, kInitialDatabaseKey,
                                            defaults.initialDatabasePassword, isDatabasePassword);
    return s;
}

Settings loadSettings() { return loadSettingsFrom(kSettingsFile); }

std::string defaultPortName(const BuildProfile& profile, const Settings& settings) {
    // A non-empty fixed port of the build always wins. Only a build without one uses the
    // configured printer address.
    if (!profile.fixedDefaultPort.empty()) return std::string(profile.fixedDefaultPort);
    return settings.defaultPrinterAddress;
}

}  // namespace kvx
